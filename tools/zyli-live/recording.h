// R's recording: a file written at the show's rate while it runs, finished
// when it stops (or the run ends), removed when a write fails.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"
#include "tools/media/output_sink.h"
#include "tools/zyli-live/status_line.h"

#include <chrono>
#include <memory>
#include <string>

namespace zl {

class Recording {
public:
    // Whether `path` can take a recording: a video name (.mp4, .mov, .mkv), not a folder.
    static bool CheckName(const std::string& path, std::string* error);

    // Starts one into `asked` (empty: a name with the date) at `width` x
    // `height`, the input beside the effect or not, or finishes the one running.
    // A take never replaces a file: when the name is taken, it is numbered
    // (show.mp4, show-2.mp4, show-3.mp4 ...).
    void Toggle(const std::string& asked, int width, int height, bool sideBySide, const tools::FrameRate& rate,
                int frame, StatusLine* status);

    // A recording lasts as long as it records, at its rate: `picture` is
    // written as often as the time since it started asks for, or not at all
    // when drawing outruns the rate. Runs on the fixed clock count drawn
    // frames (`frame`) instead of the wall's time.
    void Feed(const host::Image& picture, int frame, bool fixedClock, StatusLine* status);

    bool active() const { return output_ != nullptr; }
    // The layout it was started with, kept to its end (its frames keep their size).
    bool sideBySide() const { return sideBySide_; }

private:
    std::unique_ptr<tools::OutputSink> output_;
    std::string path_;
    tools::FrameRate rate_;
    std::chrono::steady_clock::time_point since_;
    int fromFrame_ = 0;
    bool sideBySide_ = false;
    long written_ = 0;
};

}  // namespace zl
