#include "framework/main_pass.h"

#include "framework/field_pass.h"
#include "shaders/wrapper_main.h"

namespace fx {

void MainPass::Resolve(ffglex::Shader& program) {
    SetSamplerUnits(program, MainUnits::kList, sizeof(MainUnits::kList) / sizeof(MainUnits::kList[0]));
    loc_.maxUV = program.Location("maxUV");
    loc_.fieldTexel = program.Location("fieldTexel");
    loc_.resolution = program.Location("resolution");
    loc_.beatClock = program.Location("beatClock");
    loc_.echoAge = program.Location("echoAge");
    loc_.echoCount = program.Location("echoCount");
    loc_.stateTexel = program.Location("stateTexel");
    loc_.stateDt = program.Location("stateDt");
    loc_.preTexel = program.Location("preTexel");
}

MainPass::Scope::Scope(MainPass& pass, const ffglex::Shader& program, const FrameContext& frame, float barPhase,
                       int width, int height)
    : program_(program.Name()) {
    const Locations& loc = pass.loc_;
    Bind(MainUnits::kInput, frame.currentInput);
    glUniform2f(loc.maxUV, frame.maxUV[0], frame.maxUV[1]);
    glUniform2f(loc.fieldTexel, frame.grid.TexelX(), frame.grid.TexelY());
    if (width > 0) glUniform2f(loc.resolution, static_cast<float>(width), static_cast<float>(height));

    Bind(MainUnits::kMaskField, frame.fields.mask);
    if (barPhase < pass.previousBarPhase_ - 0.5f) pass.barWraps_ += 1.0f;
    pass.previousBarPhase_ = barPhase;
    glUniform1f(loc.beatClock, pass.barWraps_ + barPhase);

    if (pass.motionField_) Bind(MainUnits::kMotionField, frame.fields.motion);
    Bind(MainUnits::kPhysField, frame.fields.physics);
    if (frame.fields.inertia) Bind(MainUnits::kInertiaField, frame.fields.inertia);
    if (frame.fields.reveal) Bind(MainUnits::kRevealField, frame.fields.reveal);
    BindMemory(pass, frame.memory);
}

// Only what the effect's memory families made this frame is bound.
void MainPass::Scope::BindMemory(const MainPass& pass, const MemoryTextures& memory) {
    const Locations& loc = pass.loc_;
    if (memory.echoCount > 0) {
        for (int i = 0; i < 4; ++i) Bind(MainUnits::kEcho0 + i, memory.echo[i]);
        glUniform4fv(loc.echoAge, 1, memory.echoAge);
        glUniform1i(loc.echoCount, memory.echoCount);
    }
    if (memory.state) {
        Bind(MainUnits::kState, memory.state);
        glUniform2fv(loc.stateTexel, 1, memory.stateTexel);
        glUniform1f(loc.stateDt, memory.stateDt);
    }
    if (memory.pre) {
        Bind(MainUnits::kPre, memory.pre);
        glUniform2fv(loc.preTexel, 1, memory.preTexel);
    }
}

void MainPass::Scope::Bind(int unit, GLuint texture) {
    glActiveTexture(TextureUnit(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    units_[count_++] = unit;
}

// Unbinds newest first and selects unit 0 at the end.
MainPass::Scope::~Scope() {
    while (count_ > 0) {
        glActiveTexture(TextureUnit(units_[--count_]));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace fx
