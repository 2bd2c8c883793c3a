// A one-line progress bar on standard error: frames done and total, frames per
// second and time left. Drawn only when standard error is a terminal, so logs
// and pipes stay clean.
#pragma once

#include <chrono>

namespace zr {

class ProgressBar {
public:
    // Shown when `enabled`, there is more than one frame and stderr is a terminal.
    ProgressBar(int total, bool enabled);
    ~ProgressBar() { Finish(); }

    void Update(int done);  // redraws at most ten times a second, and on the last frame
    void Finish();          // ends the line; silent afterwards

private:
    void Draw(int done);

    using Clock = std::chrono::steady_clock;
    int total_ = 0;
    bool shown_ = false;
    bool drawn_ = false;
    Clock::time_point started_;
    Clock::time_point lastDraw_;
};

}  // namespace zr
