/*
 * Readies one draw of the effect's main program: makes it current, binds the frame's field and
 * memory textures to fixed units and writes the per-frame uniforms. Prepare reads the bar clock
 * that StepBarClock keeps, so the step has to come first in a frame. Prepare is const and leaves
 * the clock alone, so several draws of one frame see the same beatClock.
 */
#include "framework/main_pass.h"

#include "shaders/wrapper_main.h"

namespace fx {

MainProgramInterface::MainProgramInterface() {
    SetSamplers(MainUnits::kList);
    MarkOptional();  // the effect reads what it wants of the framework's uniforms
}

// A fall of more than half a bar counts as a wrap, while a smaller step back leaves the count
// alone. From phase 0.98 to 0.02 the first wrap takes the clock from 0.98 to 1.02.
void MainPass::StepBarClock(float barPhase) {
    if (barPhase < previousBarPhase_ - 0.5f) barWraps_ += 1.0f;
    previousBarPhase_ = barPhase;
}

void MainPass::Prepare(GLuint program, const MainProgramInterface& uniforms, const FrameContext& frame, int width,
                       int height) const {
    using ffglex::ProgramInterface;
    glUseProgram(program);
    ProgramInterface::BindTexture(MainUnits::kInput, frame.currentInput);
    uniforms.maxUV.Set(frame.in.maxUV);
    uniforms.fieldTexel.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    if (width > 0) uniforms.resolution.Set(static_cast<float>(width), static_cast<float>(height));

    ProgramInterface::BindTexture(MainUnits::kMaskField, frame.fields.mask);
    uniforms.beatClock.Set(barWraps_ + previousBarPhase_);

    ProgramInterface::BindTexture(MainUnits::kMotionField, frame.fields.motion);
    ProgramInterface::BindTexture(MainUnits::kPhysField, frame.fields.physics);
    ProgramInterface::BindTexture(MainUnits::kInertiaField, frame.fields.inertia);
    ProgramInterface::BindTexture(MainUnits::kRevealField, frame.fields.reveal);
    ProgramInterface::BindTexture(MainUnits::kStudioLight, frame.fields.studioLight);
    ProgramInterface::BindTexture(MainUnits::kStudioSlope, frame.fields.studioSlope);
    SetMemory(uniforms, frame.memory);
}

// Only what the effect's memory families made this frame is set.
void MainPass::SetMemory(const MainProgramInterface& uniforms, const MemoryTextures& memory) {
    using ffglex::ProgramInterface;
    // All four units are bound even without echoes, because a unit left alone would keep the
    // texture of an earlier draw.
    for (int i = 0; i < 4; ++i)
        ProgramInterface::BindTexture(MainUnits::kEcho0 + i, memory.echoCount > 0 ? memory.echo[i] : 0u);
    if (memory.echoCount > 0) {
        uniforms.echoAge.Set(memory.echoAge);
        uniforms.echoCount.Set(memory.echoCount);
    }
    ProgramInterface::BindTexture(MainUnits::kState, memory.state);
    if (memory.state) {
        uniforms.stateTexel.Set(memory.stateTexel);
        uniforms.stateDt.Set(memory.stateDt);
    }
    ProgramInterface::BindTexture(MainUnits::kPre, memory.pre);
    if (memory.pre) uniforms.preTexel.Set(memory.preTexel);
}

}  // namespace fx
