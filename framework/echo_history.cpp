#include "framework/echo_history.h"


#include <algorithm>

namespace fx {

void EchoHistory::Enable(int count, float scale, float interval) {
    count_ = std::clamp(count, 0, kMaxEchoes);  // 0 leaves history off
    scale_ = scale;
    interval_ = interval;
}

bool EchoHistory::Compile(const ffglqs::Plugin& /*plugin*/, int /*step*/) {
    return copy_.Compile();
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
    BeginPass(target, copy_);
    copy_.Bind(EchoCopyUnits::kInput, frame.currentInput);
    copy_.maxUV.Set(frame.in.maxUV);
    frame.in.quad->Draw();
}

void EchoHistory::Run(FrameContext& frame) {
    const GLint* viewport = frame.in.host.viewport;
    const bool fresh = EnsureTargets(ScaledMemorySize(viewport[2], viewport[3], scale_));
    if (size_.width <= 0) return;  // not made: nothing captured, nothing bound; retried next frame

    const double now = frame.in.now;
    const double elapsed = now - lastCapture_;
    const bool refill = fresh || lastCapture_ < 0.0 || elapsed < 0.0 || elapsed > 1.5;
    const double interval = frame.in.delay >= 0.0f ? std::max(0.02f, frame.in.delay) : interval_;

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
