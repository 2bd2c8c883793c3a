/*
 * Draws the progress line by rewriting one terminal row in place. The constructor decides once
 * whether anything is shown; Update limits how often Draw runs, and Finish moves off the row.
 */
#include "tools/zyli-render/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace zr {
namespace {

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60"; 3725 gives
// "1:02:05".
std::string ClockText(double seconds) {
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(int total, bool enabled)
    : total_(total), shown_(enabled && total > 1 && isatty(STDERR_FILENO)), started_(Clock::now()) {}

void ProgressBar::Update(int done) {
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && done < total_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    Draw(done);
}

void ProgressBar::Draw(int done) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    const double fps = elapsed > 0 ? done / elapsed : 0;
    char numbers[96];
    if (done < total_)
        std::snprintf(numbers, sizeof numbers, " %d/%d frames  %.1f fps  %s left", done, total_, fps,
                      fps > 0 ? ClockText((total_ - done) / fps).c_str() : "-:--");
    else
        std::snprintf(numbers, sizeof numbers, " %d/%d frames  %.1f fps  %s", done, total_, fps,
                      ClockText(elapsed).c_str());

    winsize size{};
    const int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    // The 3 covers the two brackets and one spare column, so the line does not wrap. With 80
    // columns and 35 characters of numbers, 42 are left and the bar gets its full 30; at 0 it is
    // dropped.
    const int width = std::clamp(columns - int(std::string(numbers).size()) - 3, 0, 30);
    std::string bar;
    if (width > 0) {
        const int filled = total_ > 0 ? int(double(width) * done / total_) : 0;
        bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "]";
    }
    // The return goes back to the row's start, and the escape erases what a longer earlier text
    // left behind.
    std::fprintf(stderr, "\r%s%s\033[K", bar.c_str(), numbers);
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (!shown_) return;
    if (drawn_) std::fputc('\n', stderr);
    // Makes the destructor's call do nothing after an explicit Finish.
    shown_ = false;
}

}  // namespace zr
