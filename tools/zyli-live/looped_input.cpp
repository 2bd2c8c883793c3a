#include "tools/zyli-live/looped_input.h"

#include <algorithm>
#include <cmath>

namespace zl {

bool LoopedInput::Open(const tools::PlaySettings& play, tools::FrameRate* rate, std::string* error) {
    play_ = play;
    input_ = tools::OpenInput(play_, rate, error);
    if (!input_) return false;
    rate_ = *rate;
    length_ = input_->FramesFrom(0, rate_);
    return true;
}

bool LoopedInput::Read(double time, host::Image* picture, std::string* error) {
    if (input_->still() && next_ > 0) return true;
    long wanted = std::max(0L, long(std::floor((time - loopStart_) * rate_.value() + 1e-6)));
    if (next_ > 0 && wanted < next_) return true;
    for (;;) {
        if (length_ > 0 && next_ >= length_) {
            tools::FrameRate rate = rate_;
            input_ = tools::OpenInput(play_, &rate, error);
            if (!input_) return false;
            loopStart_ += double(next_) / rate_.value();
            wanted -= next_;
            next_ = 0;
        }
        // Only the frame the clock is at is made into a picture: a slow frame
        // passes over the ones it missed instead of drawing each, which would
        // make the next frame slower still.
        if (next_ >= wanted) return input_->Read(int(next_++), time, picture, error);
        if (!input_->Skip(error)) return false;
        ++next_;
    }
}

}  // namespace zl
