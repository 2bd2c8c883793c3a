// Where a render's input pictures come from: the bundled sample, a still
// picture, a numbered sequence or a video. Every source hands out
// premultiplied pictures with rows bottom-up, as a host's texture holds them.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"

#include <memory>
#include <string>

namespace tools {

class InputSource {
public:
    virtual ~InputSource() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    // Whether every frame gets the same picture (read once, uploaded once).
    virtual bool still() const { return false; }
    // The input's own length from `start` on, in frames at `rate`; 0 when it has none.
    virtual int FramesFrom(double start, const FrameRate& rate) const = 0;
    // The picture of frame `index` (0, 1, 2 ... in order), at time `time`.
    virtual bool Read(int index, double time, host::Image* premultiplied, std::string* error) = 0;
    // The next Read's time, said ahead by a caller that knows it: a source
    // may make that picture ready meanwhile.
    virtual void WillRead(double time) { (void)time; }
    // The next frame passed over unseen (a live show behind its clock): a
    // source read in order consumes it, the others have nothing to do.
    virtual bool Skip(std::string* error) {
        (void)error;
        return true;
    }
    // Whether its true length is only known at its end (a video: what its
    // header says may not be what it holds), and whether the last Read found
    // no new picture.
    virtual bool decodesToItsEnd() const { return false; }
    virtual bool ended() const { return false; }
    // After the end: what a person should know about the input, or empty.
    virtual std::string EndWarning() const { return std::string(); }
    // What a person should know about the input as opened (a sequence with
    // numbers missing), or empty.
    virtual std::string OpenWarning() const { return std::string(); }

    const std::string& description() const { return description_; }

protected:
    int width_ = 0, height_ = 0;
    std::string description_;
};

// Opens `options.input`, or the sample (drawn at --size or 640x360) when
// there is none. `rate` comes back as the render's frame rate: --fps when
// given, else a video's own rate, else 30. Failures are the input's fault:
// missing, unreadable, not decodable.
std::unique_ptr<InputSource> OpenInput(const PlaySettings& options, FrameRate* rate, std::string* error);

}  // namespace tools
