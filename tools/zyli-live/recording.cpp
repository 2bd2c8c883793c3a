/*
 * Saves a running show as a video file that keeps the show's pace. Toggle opens a sink under a
 * free name, or commits the one that is open; Feed then writes each picture as many times as the
 * elapsed time calls for. The open sink is itself the running state: while output_ is null, Feed
 * does nothing. Toggle also sets the start time, start frame and count that Feed measures from.
 */
#include "tools/zyli-live/recording.h"

#include "tools/media/picture_sequence.h"
#include "tools/media/video_writer.h"

#include <sys/stat.h>

#include <cmath>

namespace zl {
namespace {

bool Exists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as a taken name.
    return lstat(path.c_str(), &info) == 0;
}

// `asked` if nothing has that name, else the first of NAME-2.EXT, NAME-3.EXT ... that is free.
std::string FreeTakeName(const std::string& asked) {
    if (!Exists(asked)) return asked;
    const size_t slash = asked.rfind('/');
    const size_t dot = asked.rfind('.');
    // A dot in a folder name is no extension: "takes.v2/show" becomes "takes.v2/show-2".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? asked.substr(0, dot) : asked;
    const std::string extension = hasExtension ? asked.substr(dot) : "";
    for (int n = 2;; ++n) {
        const std::string candidate = stem + "-" + std::to_string(n) + extension;
        if (!Exists(candidate)) return candidate;
    }
}

}  // namespace

bool Recording::CheckName(const std::string& path, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "--record names the folder '" + path + "': name a video file in it (.mp4, .mov or .mkv)";
        return false;
    }
    if (tools::VideoFormatOf(path) == tools::VideoFormat::kNone || tools::HasSequenceField(path)) {
        *error = "--record needs a video name (.mp4, .mov or .mkv), not '" + path + "'";
        return false;
    }
    return true;
}

void Recording::Toggle(const std::string& asked, int width, int height, bool sideBySide,
                       const tools::FrameRate& rate, int frame, StatusLine* status) {
    std::string error;
    if (output_) {
        if (output_->Commit(&error)) status->Say("recorded " + path_);
        else status->Complain("recording to " + path_ + " failed, its file removed: " + error);
        output_.reset();
        return;
    }
    path_ = FreeTakeName(asked.empty() ? "zyli-live-" + TimeStamp() + ".mp4" : asked);
    rate_ = rate;
    sideBySide_ = sideBySide;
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
    // The first frame is due at once, hence the + 1: at 25 fps, 0.1 s gives floor(2.5) + 1 = 3.
    // The 1e-6 keeps a product that rounds to just under a whole number from losing a frame.
    const long due = long(std::floor(recorded * rate_.value() + 1e-6)) + 1;
    std::string error;
    // A failed write resets output_, which ends the loop before the next write.
    for (; output_ && written_ < due; ++written_)
        if (!output_->Write(picture, &error)) {
            output_->Discard();
            output_.reset();
            status->Complain("recording to " + path_ + " stopped, its file removed: " + error);
        }
}

}  // namespace zl
