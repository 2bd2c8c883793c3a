/*
 * Opens the input the options name and serves it frame by frame as premultiplied pictures.
 * OpenInput picks one of four sources, from the bundled sample for an empty path to a video for a
 * file with no known picture format, and may replace the rate with the video's own. Each source
 * sets its size and description when made or opened; FramesFrom then tells how long it runs and
 * Read fills in a picture. The sample and the sequence go by the time passed to Read, the still
 * ignores it, and the video steps on one picture a call until its end.
 */
#include "tools/zyli-render/input_source.h"

#include "tools/zyli-render/picture_files.h"
#include "tools/zyli-render/picture_sequence.h"
#include "tools/zyli-render/pixels.h"
#include "tools/zyli-render/sample_clip.h"
#include "tools/zyli-render/video_probe.h"
#include "tools/zyli-render/video_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zr {
namespace {

// Rounds to the nearest frame, so 0.5 s at 29.97 fps is 14.985 and gives 15; a negative length
// gives 0.
int FramesIn(double seconds, const FrameRate& rate) {
    return std::max(0, int(std::lround(seconds * rate.value())));
}

class SampleSource : public InputSource {
public:
    SampleSource(int width, int height) : straight_(width, height) {
        width_ = width;
        height_ = height;
        description_ = "the bundled sample";
    }
    // The start time is left out of the count, since a looping sample has no end to run up to.
    int FramesFrom(double, const FrameRate& rate) const override {
        return std::max(1, FramesIn(kSampleClipSeconds, rate));
    }
    bool Read(int, double time, host::Image* premultiplied, std::string*) override {
        // straight_ is reused between calls and stays straight; only the caller's copy is
        // premultiplied.
        DrawSampleFrame(time, &straight_);
        *premultiplied = straight_;
        Premultiply(premultiplied);
        return true;
    }

private:
    host::Image straight_;
};

class StillSource : public InputSource {
public:
    bool Open(const std::string& path, std::string* error) {
        if (!ReadPicture(path, &picture_, error)) return false;
        Premultiply(&picture_);
        width_ = picture_.width;
        height_ = picture_.height;
        description_ = "'" + path + "'";
        return true;
    }
    bool still() const override { return true; }
    int FramesFrom(double, const FrameRate& rate) const override {
        return std::max(1, FramesIn(kSampleClipSeconds, rate));
    }
    bool Read(int, double, host::Image* premultiplied, std::string*) override {
        *premultiplied = picture_;
        return true;
    }

private:
    host::Image picture_;
};

class SequenceSource : public InputSource {
public:
    bool Open(const std::string& pattern, const FrameRate& rate, std::string* error) {
        SequencePattern parsed;
        if (!ParseSequencePattern(pattern, &parsed, error) || !FindSequenceFiles(parsed, &files_, error)) return false;
        if (files_.empty()) {
            *error = "no file matches '" + pattern + "'";
            return false;
        }
        host::Image first;
        // Read for its size alone: current_ and loaded_ stay unset, and Read holds later pictures
        // to this size.
        if (!ReadPicture(files_[0], &first, error)) return false;
        width_ = first.width;
        height_ = first.height;
        rate_ = rate;
        description_ = "'" + pattern + "' (" + std::to_string(files_.size()) + " pictures)";
        return true;
    }
    // With 10 files at 25 fps, a start of 0.2 s skips 5 and leaves 5; a start past the end still
    // leaves 1, the held last picture.
    int FramesFrom(double start, const FrameRate& rate) const override {
        return std::max(1, int(files_.size()) - FramesIn(start, rate));
    }
    bool Read(int, double time, host::Image* premultiplied, std::string* error) override {
        // Picture k shows from time k / fps; past the end the last one holds.
        const long k = std::min(long(files_.size()) - 1, std::max(0L, long(std::floor(time * rate_.value() + 1e-6))));
        // Several frames can fall on one picture, so the decoded one is kept until the index
        // moves. At 25 fps a time of 0.12 s gives index 3, and the 1e-6 keeps 2.9999999 from
        // falling back to 2.
        if (k != loaded_) {
            if (!ReadPicture(files_[size_t(k)], &current_, error)) return false;
            if (current_.width != width_ || current_.height != height_) {
                *error = "'" + files_[size_t(k)] + "' is " + std::to_string(current_.width) + "x" +
                         std::to_string(current_.height) + ", the sequence's first picture " +
                         std::to_string(width_) + "x" + std::to_string(height_);
                return false;
            }
            Premultiply(&current_);
            loaded_ = k;
        }
        *premultiplied = current_;
        return true;
    }

private:
    std::vector<std::string> files_;
    FrameRate rate_;
    host::Image current_;
    long loaded_ = -1;
};

class VideoSource : public InputSource {
public:
    ~VideoSource() override { reader_.Close(); }
    bool Open(const std::string& path, const VideoInfo& info, const FrameRate& rate, double start,
              std::string* error) {
        info_ = info;
        width_ = info.width;
        height_ = info.height;
        description_ = "'" + path + "'";
        return reader_.Open(path, width_, height_, rate, start, error);
    }
    // 0 says the length is not known; a known one gives at least 1, so the two can't be mixed up.
    int FramesFrom(double start, const FrameRate& rate) const override {
        if (info_.duration > 0) return std::max(1, FramesIn(info_.duration - start, rate));
        return 0;
    }
    // The reader was opened with the rate and start, so frame and time are ignored here: callers
    // have to ask once per output frame, in order.
    bool Read(int, double, host::Image* premultiplied, std::string* error) override {
        if (!ended_) {
            if (reader_.Next(&current_, error)) {
                Premultiply(&current_);
                haveFrame_ = true;
            } else {
                // Next also returns false at the end of the video; only the text tells a failure
                // from that, so error has to be empty on entry.
                if (!error->empty()) return false;
                ended_ = true;  // past the end: the last picture holds
                if (!haveFrame_) {
                    *error = description_ + " has no frame at that start time";
                    return false;
                }
            }
        }
        *premultiplied = current_;
        return true;
    }

private:
    VideoInfo info_;
    VideoReader reader_;
    host::Image current_;
    bool haveFrame_ = false;
    bool ended_ = false;
};

bool CheckReadable(const std::string& path, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *error = "cannot read input '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *error = "input '" + path + "' is a folder; for a sequence name its files, like " + path +
                 "/frame_%04d.png";
        return false;
    }
    // stat succeeds on a file the process may not read, so opening it is the real test.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read input '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

std::unique_ptr<InputSource> OpenInput(const Options& options, FrameRate* rate, std::string* error) {
    *rate = options.fpsGiven ? options.fps : FrameRate{30, 1};
    const std::string& path = options.input;
    if (path.empty()) {
        const bool sized = options.width > 0;
        return std::unique_ptr<InputSource>(
            new SampleSource(sized ? options.width : kSampleWidth, sized ? options.height : kSampleHeight));
    }
    // This comes before CheckReadable because a pattern is not itself the name of a file to open.
    if (HasSequenceField(path)) {
        std::unique_ptr<SequenceSource> source(new SequenceSource());
        if (!source->Open(path, *rate, error)) return nullptr;
        return source;
    }
    if (!CheckReadable(path, error)) return nullptr;
    if (PictureFormatOf(path) != PictureFormat::kNone) {
        std::unique_ptr<StillSource> source(new StillSource());
        if (!source->Open(path, error)) return nullptr;
        return source;
    }
    VideoInfo info;
    if (!ProbeVideo(path, &info, error)) return nullptr;
    // Set before the reader opens, as the reader is given this rate; a rate from the options wins
    // over the video's own.
    if (!options.fpsGiven) *rate = info.rate;
    std::unique_ptr<VideoSource> source(new VideoSource());
    if (!source->Open(path, info, *rate, options.start, error)) return nullptr;
    return source;
}

}  // namespace zr
