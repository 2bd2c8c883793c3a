/*
 * Reads source frames in order up to the one due at the clock's time, reopening the input at its
 * end.
 */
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
    // The 1e-6 lets a product rounded to 2.9999999 still count as frame 3.
    long wanted = std::max(0L, long(std::floor((time - loopStart_) * rate_.value() + 1e-6)));
    if (next_ > 0 && wanted < next_) return true;
    // With 90 frames at 30 a second, next_ 90 and wanted 91 reopen the input: loopStart_ gains 3
    // seconds, wanted becomes 1, and frames 0 and 1 are read.
    do {
        if (length_ > 0 && next_ >= length_) {
            tools::FrameRate rate = rate_;
            input_ = tools::OpenInput(play_, &rate, error);
            if (!input_) return false;
            loopStart_ += double(next_) / rate_.value();
            wanted -= next_;
            next_ = 0;
        }
        if (!input_->Read(int(next_++), time, picture, error)) return false;
    } while (next_ <= wanted);
    return true;
}

}  // namespace zl
