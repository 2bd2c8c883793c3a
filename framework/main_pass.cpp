#include "framework/main_pass.h"

#include "shaders/wrapper_main.h"

namespace fx {

MainPass::Interface::Interface() { SetSamplers(MainUnits::kList); }

void MainPass::Resolve(GLuint program) { program_.Resolve(program); }

void MainPass::Prepare(GLuint program, const FrameContext& frame, float barPhase, int width, int height) {
    using ffglex::ProgramInterface;
    glUseProgram(program);
    ProgramInterface::BindTexture(MainUnits::kInput, frame.currentInput);
    program_.maxUV.Set(frame.in.maxUV);
    program_.fieldTexel.Set(frame.in.grid.TexelX(), frame.in.grid.TexelY());
    if (width > 0) program_.resolution.Set(static_cast<float>(width), static_cast<float>(height));

    ProgramInterface::BindTexture(MainUnits::kMaskField, frame.fields.mask);
    if (barPhase < previousBarPhase_ - 0.5f) barWraps_ += 1.0f;
    previousBarPhase_ = barPhase;
    program_.beatClock.Set(barWraps_ + barPhase);

    ProgramInterface::BindTexture(MainUnits::kMotionField, frame.fields.motion);
    ProgramInterface::BindTexture(MainUnits::kPhysField, frame.fields.physics);
    ProgramInterface::BindTexture(MainUnits::kInertiaField, frame.fields.inertia);
    ProgramInterface::BindTexture(MainUnits::kRevealField, frame.fields.reveal);
    SetMemory(frame.memory);
}

// Only what the effect's memory families made this frame is set.
void MainPass::SetMemory(const MemoryTextures& memory) const {
    using ffglex::ProgramInterface;
    for (int i = 0; i < 4; ++i)
        ProgramInterface::BindTexture(MainUnits::kEcho0 + i, memory.echoCount > 0 ? memory.echo[i] : 0u);
    if (memory.echoCount > 0) {
        program_.echoAge.Set(memory.echoAge);
        program_.echoCount.Set(memory.echoCount);
    }
    ProgramInterface::BindTexture(MainUnits::kState, memory.state);
    if (memory.state) {
        program_.stateTexel.Set(memory.stateTexel);
        program_.stateDt.Set(memory.stateDt);
    }
    ProgramInterface::BindTexture(MainUnits::kPre, memory.pre);
    if (memory.pre) program_.preTexel.Set(memory.preTexel);
}

}  // namespace fx
