#include "framework/state_pass.h"

#include "framework/field_pass.h"
#include "shaders/wrapper_main.h"

#include <algorithm>

namespace fx {

void StatePass::Enable(float scale, int iterations) {
    enabled_ = true;
    scale_ = scale;
    iterations_ = std::max(1, iterations);
}

bool StatePass::Compile(const ffglqs::Plugin& plugin, const std::string& text) {
    if (!CompileEffectPass(program_, plugin, text, loc_)) return false;
    stateLoc_.stateIter = program_.Location("stateIter");
    stateLoc_.stateTexel = program_.Location("stateTexel");
    stateLoc_.stateDt = program_.Location("stateDt");
    stateLoc_.preTexel = program_.Location("preTexel");
    return true;
}

// True when the pair was (re)made this frame, whether or not that worked.
bool StatePass::EnsurePair(MemorySize size, const HostBinding& host) {
    if (size == size_ && pair_.side[0].IsMade()) return false;
    pair_.Release();
    size_ = MemorySize{};
    if (CreateClearedPair(pair_, size.width, size.height, GL_RGBA16F, host)) size_ = size;
    return true;
}

void StatePass::Run(FrameContext& frame) {
    const GLint* viewport = frame.host.viewport;
    const bool fresh = EnsurePair(ScaledMemorySize(viewport[2], viewport[3], scale_), frame.host);

    // The timing advances even without a pair, so a pair made later starts wiped.
    const double elapsed = frame.now - lastTime_;
    if (lastTime_ < 0.0 || elapsed < 0.0 || elapsed > 1.0 || fresh) {
        stateDt_ = 1.0f / 60.0f;
        if (size_.width > 0 && !fresh) {  // a new pair is cleared already
            ClearToTransparent(pair_.side[0], frame.host);
            ClearToTransparent(pair_.side[1], frame.host);
        }
    } else {
        stateDt_ = std::clamp(static_cast<float>(elapsed), 1.0f / 240.0f, 1.0f / 15.0f);
    }
    lastTime_ = frame.now;
    if (size_.width <= 0) return;

    const float texel[2] = {1.0f / static_cast<float>(size_.width), 1.0f / static_cast<float>(size_.height)};
    for (int k = 0; k < iterations_; ++k) {
        ScopedPass pass(pair_.Next(), program_, frame.host);
        EffectPassInputs inputs(frame, loc_);
        glUniform1i(stateLoc_.stateIter, k);
        glUniform2f(loc_.host.resolution, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
        ffglex::ScopedSamplerBinding state(TextureUnit(MainUnits::kState), pair_.Current().Texture());
        glUniform2f(stateLoc_.stateTexel, texel[0], texel[1]);
        glUniform1f(stateLoc_.stateDt, stateDt_);
        ffglex::ScopedSamplerBinding pre(TextureUnit(MainUnits::kPre), frame.memory.pre);
        if (frame.memory.pre) glUniform2f(stateLoc_.preTexel, frame.memory.preTexel[0], frame.memory.preTexel[1]);
        frame.quad->Draw();
        pair_.Flip();
    }
    frame.host.RestoreViewport();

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
