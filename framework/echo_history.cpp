#include "framework/echo_history.h"

#include "framework/field_pass.h"
#include "shaders/memory_shaders.h"

#include <algorithm>

namespace fx {

void EchoHistory::Enable(int count, float scale, float interval) {
    count_ = std::clamp(count, 0, kMaxEchoes);  // 0 leaves history off
    scale_ = scale;
    interval_ = interval;
}

bool EchoHistory::Compile() {
    if (!CompilePassProgram(copy_, kEchoCopyFS, EchoCopyUnits::kList)) return false;
    maxUVLocation_ = copy_.Location("maxUV");
    return true;
}

// True when the ring was (re)made this frame, whether or not that worked.
bool EchoHistory::EnsureTargets(MemorySize size) {
    if (size == size_ && targets_[0].IsMade()) return false;
    for (ffglex::RenderTarget& target : targets_) target.Release();
    size_ = MemorySize{};
    for (int i = 0; i < count_; ++i) {
        if (!targets_[i].Create(size.width, size.height, GL_RGBA8)) {
            for (ffglex::RenderTarget& target : targets_) target.Release();
            return true;
        }
    }
    size_ = size;
    return true;
}

void EchoHistory::Capture(const ffglex::RenderTarget& target, const FrameContext& frame) {
    ScopedPass pass(target, copy_, frame.host);
    ffglex::ScopedSamplerBinding input(TextureUnit(EchoCopyUnits::kInput), frame.currentInput);
    glUniform2f(maxUVLocation_, frame.maxUV[0], frame.maxUV[1]);
    frame.quad->Draw();
}

void EchoHistory::Run(FrameContext& frame) {
    const GLint* viewport = frame.host.viewport;
    const bool fresh = EnsureTargets(ScaledMemorySize(viewport[2], viewport[3], scale_));
    if (size_.width <= 0) return;  // not made: nothing captured, nothing bound; retried next frame

    const double now = frame.now;
    const double elapsed = now - lastCapture_;
    const bool refill = fresh || lastCapture_ < 0.0 || elapsed < 0.0 || elapsed > 1.5;
    const FrameworkParams& p = *frame.params;
    const double interval = p.delay ? std::max(0.02f, p.delay->GetValue()) : interval_;

    if (refill || elapsed >= interval) {
        if (refill) {
            for (int i = 0; i < count_; ++i) {
                Capture(targets_[i], frame);
                captureTime_[i] = now;
            }
            next_ = 0;
        } else {
            Capture(targets_[next_], frame);
            captureTime_[next_] = now;
            next_ = (next_ + 1) % count_;
        }
        lastCapture_ = now;
        frame.host.RestoreViewport();
    }

    // Newest first: the target written last, then back around the ring; with
    // fewer than four the remaining samplers repeat the oldest.
    MemoryTextures& m = frame.memory;
    for (int i = 0; i < kMaxEchoes; ++i) {
        const int j = (count_ + (next_ - 1 - std::min(i, count_ - 1)) % count_) % count_;
        m.echo[i] = targets_[j].Texture();
        m.echoAge[i] = static_cast<float>(std::max(0.0, now - captureTime_[j]));
    }
    m.echoCount = count_;
}

void EchoHistory::Release() {
    copy_.Release();
    for (ffglex::RenderTarget& target : targets_) target.Release();
    size_ = MemorySize{};
    next_ = 0;
    lastCapture_ = -1.0;
}

}  // namespace fx
