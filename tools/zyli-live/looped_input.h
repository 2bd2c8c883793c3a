// The input, looped: a clip starts over from its first frame when it ends.
// The source keeps its own speed on the clock: frames are skipped when
// drawing is slower than the source, and the picture keeps the last one
// when drawing is faster.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"
#include "tools/media/input_source.h"

#include <memory>
#include <string>

namespace zl {

class LoopedInput {
public:
    bool Open(const tools::PlaySettings& play, tools::FrameRate* rate, std::string* error);
    tools::InputSource& source() { return *input_; }
    // The picture for the clock's `time`; `picture` is left as it is when it has not moved on.
    bool Read(double time, host::Image* picture, std::string* error);
    // Whether a paused show must still read: a clip, or a still not read yet.
    bool changed() const { return !input_->still() || next_ <= 1; }

private:
    tools::PlaySettings play_;
    std::unique_ptr<tools::InputSource> input_;
    tools::FrameRate rate_;
    int length_ = 0;
    long next_ = 0;
    double loopStart_ = 0;  // the clock's time at the loop's first frame
};

}  // namespace zl
