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
    loc_.fxInertiaPre = program.Location("fxInertiaPre");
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
    if (pass.genericInertia_) glUniform1f(loc.fxInertiaPre, frame.fields.inertia ? 1.0f : 0.0f);
    if (frame.fields.reveal) Bind(MainUnits::kRevealField, frame.fields.reveal);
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
