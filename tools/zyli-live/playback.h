// The show's frames: the looped input at the clock's time, through the
// plug-in (or around it, bypassed), laid out as the window shows them and
// as stills and recordings write them.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"
#include "tools/zyli-live/control_panel.h"
#include "tools/zyli-live/live_plugin.h"
#include "tools/zyli-live/looped_input.h"

#include <string>

namespace zl {

class Playback {
public:
    // The input and the rate and size the show runs at; false with the input's fault.
    bool Open(const tools::PlaySettings& play, std::string* error);

    // In the plug-in's context: the input read when it moves on (or has not
    // been read yet), then the frame at `time`.
    bool Render(LivePlugin& plugin, double time, const ShowState& show, std::string* error);
    // In the window's: the frame as shown (over the stage colour) and as
    // written, with the input beside it when asked.
    void LayOut(const ShowState& show);
    // The frame as written, laid out with the input beside it or not: a
    // recording keeps the layout it started with whatever the window shows.
    const host::Image& FileLaidOut(bool sideBySide);

    const tools::FrameRate& rate() const { return rate_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint64_t inputPixels() { return uint64_t(input_.source().width()) * uint64_t(input_.source().height()); }
    const host::Image& shown() const { return shown_; }
    const host::Image& file() const { return file_; }

private:
    tools::PlaySettings play_;
    LoopedInput input_;
    tools::FrameRate rate_;
    int width_ = 0, height_ = 0;
    // The written frame in its two layouts, the input at the show's size (composed once a frame).
    void Compose(bool sideBySide);
    const host::Image& Premultiplied(bool sideBySide) const { return sideBySide ? both_ : rendered_; }

    host::Image inputPicture_, rendered_, inputPanel_, both_, shown_, file_, otherFile_;
    bool sideBySide_ = false, composedBoth_ = false;
};

}  // namespace zl
