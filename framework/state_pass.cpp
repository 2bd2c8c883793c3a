/*
 * Advances the effect's state once per frame: Run sizes the texture pair from the viewport, picks
 * a time step or a wipe from the host clock, then draws the iterations, swapping sides after each.
 * The last side written goes out through frame.memory with its texel size and time step, so the
 * pre-pass has to run earlier in the frame.
 */
#include "framework/state_pass.h"

#include "passkit/pass_program.h"
#include "shaders/wrapper_main.h"

#include <algorithm>

namespace fx {

void StatePass::Enable(float scale, int iterations) {
    enabled_ = true;
    scale_ = scale;
    iterations_ = std::max(1, iterations);
}

bool StatePass::Compile(const ffglqs::Plugin& plugin, int /*step*/) {
    return program_.Compile(plugin, text_);
}

// True when the pair was (re)made this frame, whether or not that worked.
bool StatePass::EnsurePair(MemorySize size) {
    // After a failed creation size_ is zero, so this test fails and the next frame tries again.
    if (size == size_ && pair_.side[0].IsMade()) return false;
    pair_.Release();
    size_ = MemorySize{};
    if (CreateClearedPair(pair_, size.width, size.height, GL_RGBA16F)) size_ = size;
    return true;
}

void StatePass::Run(FrameContext& frame) {
    const GLint* viewport = frame.in.host.viewport;
    const bool fresh = EnsurePair(ScaledMemorySize(viewport[2], viewport[3], scale_));

    // The timing advances even without a pair, so a pair made later starts wiped.
    const double elapsed = frame.in.now - lastTime_;
    // A negative lastTime_ marks the first run or one after Release. With no usable interval, the
    // step falls back to 1/60 s.
    if (lastTime_ < 0.0 || elapsed < 0.0 || elapsed > 1.0 || fresh) {
        stateDt_ = 1.0f / 60.0f;
        if (size_.width > 0 && !fresh) {  // a new pair is cleared already
            ClearToTransparent(pair_.side[0]);
            ClearToTransparent(pair_.side[1]);
        }
    } else {
        // At 10 frames per second the elapsed 0.1 s becomes 1/15 s, which bounds how far one step
        // can move the state.
        stateDt_ = std::clamp(static_cast<float>(elapsed), 1.0f / 240.0f, 1.0f / 15.0f);
    }
    lastTime_ = frame.in.now;
    if (size_.width <= 0) return;

    const float texel[2] = {1.0f / static_cast<float>(size_.width), 1.0f / static_cast<float>(size_.height)};
    for (int k = 0; k < iterations_; ++k) {
        BeginPass(pair_.Next(), program_);
        program_.SetFrameInputs(frame);
        program_.stateIter.Set(k);
        program_.resolution.Set(static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
        program_.BindTexture(MainUnits::kState, pair_.Current().Texture());
        program_.stateTexel.Set(texel);
        program_.stateDt.Set(stateDt_);
        program_.BindTexture(MainUnits::kPre, frame.memory.pre);
        if (frame.memory.pre) program_.preTexel.Set(frame.memory.preTexel);
        frame.in.quad->Draw();
        // The side just written becomes Current, which the next iteration reads and the code below
        // publishes.
        pair_.Flip();
    }

    frame.memory.state = pair_.Current().Texture();
    frame.memory.stateTexel[0] = texel[0];
    frame.memory.stateTexel[1] = texel[1];
    frame.memory.stateDt = stateDt_;
}

void StatePass::Release() {
    program_.Release();
    pair_.Release();
    size_ = MemorySize{};
    lastTime_ = -1.0;
}

}  // namespace fx
