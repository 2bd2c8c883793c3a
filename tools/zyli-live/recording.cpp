/*
 * Writes pictures to an output file at a steady rate, however unevenly they arrive. Toggle opens
 * or finishes the output, Feed repeats or skips pictures to keep pace, and a set output_ is what
 * marks a running recording.
 */
#include "tools/zyli-live/recording.h"

#include <cmath>

namespace zl {

void Recording::Toggle(const std::string& asked, int width, int height, const tools::FrameRate& rate, int frame,
                       StatusLine* status) {
    std::string error;
    if (output_) {
        if (output_->Commit(&error)) status->Say("recorded " + path_);
        else status->Complain("recording to " + path_ + " failed, its file removed: " + error);
        output_.reset();
        return;
    }
    path_ = asked.empty() ? "zyli-live-" + TimeStamp() + ".mp4" : asked;
    rate_ = rate;
    if (!tools::CheckOutputName(path_, &error) ||
        !(output_ = tools::OpenOutput(path_, width, height, rate_, 0, false, &error)))
        status->Complain("cannot record: " + error);
    else status->Say("recording to " + path_);
    since_ = std::chrono::steady_clock::now();
    fromFrame_ = frame;
    written_ = 0;
}

void Recording::Feed(const host::Image& picture, int frame, bool fixedClock, StatusLine* status) {
    if (!output_) return;
    const double recorded = fixedClock
                                ? double(frame - fromFrame_) / rate_.value()
                                : std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
    // The first frame is due at once, hence the + 1: at 30 fps, 0.1 s in, 4 frames are due,
    // numbers 0 to 3. The 1e-6 keeps a product just under a whole number from losing a frame.
    const long due = long(std::floor(recorded * rate_.value() + 1e-6)) + 1;
    std::string error;
    for (; output_ && written_ < due; ++written_)
        if (!output_->Write(picture, &error)) {
            // Resetting output_ also ends the loop.
            output_->Discard();
            output_.reset();
            status->Complain("recording to " + path_ + " stopped, its file removed: " + error);
        }
}

}  // namespace zl
