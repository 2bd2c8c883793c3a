/*
 * Opens a render's input as one of four kinds of source and hands its frames out premultiplied.
 * OpenInput settles the frame rate and picks the kind: no name gives the drawn sample, a pattern
 * that no file is called by gives a sequence, then comes a picture, and what is left is probed as
 * a video. Sample, still and sequence answer by the time asked, in whatever order; the video
 * ignores index and time and gives its next frame, so frames must be taken one by one with Read or
 * Skip.
 */
#include "tools/media/input_source.h"

#include "tools/media/picture_decoding.h"
#include "tools/media/picture_files.h"
#include "tools/media/picture_sequence.h"
#include "tools/media/pixels.h"
#include "tools/media/sample_clip.h"
#include "tools/media/video_probe.h"
#include "tools/media/video_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace tools {
namespace {

// One picture can be drawn ahead on a thread. ahead_ belongs to that thread from WillRead until
// the join, so the methods that touch it join first; aheadFor_ is used on the caller's thread
// only. Without a WillRead, Read draws the picture itself.
class SampleSource : public InputSource {
public:
    SampleSource(int width, int height) : ahead_(width, height) {
        width_ = width;
        height_ = height;
        description_ = "the bundled sample";
    }
    ~SampleSource() override {
        // The thread writes into ahead_, and destroying a std::thread that is still joinable ends
        // the process.
        if (drawing_.joinable()) drawing_.join();
    }
    int FramesFrom(double, const FrameRate& rate) const override {
        return std::max(1, FramesIn(kSampleClipSeconds, rate));
    }
    // A picture drawn ahead, when the caller said the time, is taken as it is.
    bool Read(int, double time, host::Image* premultiplied, std::string*) override {
        if (drawing_.joinable()) drawing_.join();
        // An exact comparison is enough: a time that differs in the last bit only costs a fresh
        // drawing, not a wrong picture.
        if (aheadFor_ != time) Draw(time, &ahead_);
        // After the swap below ahead_ holds the caller's old picture, so it must not pass for one
        // drawn ahead.
        aheadFor_ = -1.0;
        // The caller's picture becomes the next ahead_, and Draw is given no size, so it has to be
        // the right size before the swap.
        if (premultiplied->width != width_ || premultiplied->height != height_) *premultiplied = host::Image(width_, height_);
        std::swap(*premultiplied, ahead_);
        return true;
    }
    // The next frame is drawn on a thread while the caller works on this one.
    void WillRead(double time) override {
        if (drawing_.joinable()) drawing_.join();
        aheadFor_ = time;
        drawing_ = std::thread([this, time] { Draw(time, &ahead_); });
    }

private:
    static void Draw(double time, host::Image* picture) {
        DrawSampleFrame(time, picture);
        Premultiply(picture);
    }

    host::Image ahead_;       // premultiplied, drawn for aheadFor_
    double aheadFor_ = -1.0;  // -1: none (times start at 0)
    std::thread drawing_;
};

// Decodes and premultiplies once in Open; each Read gives a copy of that picture, and
// premultiplying again there would darken its translucent parts.
class StillSource : public InputSource {
public:
    bool Open(const std::string& path, uint64_t maxPixels, std::string* error) {
        if (!ReadPicture(path, maxPixels, &picture_, error)) return false;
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

// Decodes one picture at a time, keeping it in current_ with its index in loaded_, so a held
// picture is not decoded again. The first picture sets the size the rest must match, and picture k
// is files_[k], whatever number its name carries.
class SequenceSource : public InputSource {
public:
    bool Open(const std::string& pattern, const FrameRate& rate, uint64_t maxPixels, std::string* error) {
        SequencePattern parsed;
        std::vector<long> numbers;
        if (!ParseSequencePattern(pattern, &parsed, error) || !FindSequenceFiles(parsed, &files_, error, &numbers))
            return false;
        if (files_.empty()) {
            *error = "no file matches '" + pattern + "'";
            return false;
        }
        NoteGaps(pattern, numbers);
        host::Image first;
        if (!ReadPicture(files_[0], maxPixels, &first, error)) return false;
        width_ = first.width;
        height_ = first.height;
        rate_ = rate;
        maxPixels_ = maxPixels;
        description_ = "'" + pattern + "' (" + std::to_string(files_.size()) + " pictures)";
        return true;
    }
    int FramesFrom(double start, const FrameRate& rate) const override {
        // The pictures before the start are taken off: of 100 pictures, a start worth 40 frames
        // leaves 60. A start past the end still gives 1, the held last picture.
        return std::max(1, int(files_.size()) - FramesIn(start, rate));
    }
    std::string OpenWarning() const override { return gaps_; }
    bool Read(int, double time, host::Image* premultiplied, std::string* error) override {
        // Picture k shows from time k / fps; past the end the last one holds.
        // Clamped as a double first: a time far past the end is no long.
        const double at = std::floor(time * rate_.value() + 1e-6);
        // The 1e-6 keeps rounding from showing the picture before: 28.9999999 becomes 29, not 28.
        // With 10 pictures, 12 gives index 9 and -1 gives 0.
        const long k = at >= double(files_.size() - 1) ? long(files_.size()) - 1 : at > 0 ? long(at) : 0;
        if (k != loaded_) {
            if (!ReadPicture(files_[size_t(k)], maxPixels_, &current_, error)) return false;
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
    // Numbers missing between the first and the last picture close up: said once.
    void NoteGaps(const std::string& pattern, const std::vector<long>& numbers) {
        std::string first;
        int gaps = 0;
        long missing = 0;
        // Counts on rising numbers. For 1, 2, 5, 6, 9 the step from 2 to 5 sets `first` to
        // "numbers 3 to 4" and the step from 6 to 9 only adds to the counts: 2 gaps, 4 missing. A
        // step of 2, as from 3 to 5, names the single number 4.
        for (size_t i = 1; i < numbers.size(); ++i) {
            if (numbers[i] <= numbers[i - 1] + 1) continue;
            if (gaps++ == 0)
                first = numbers[i] - numbers[i - 1] == 2
                            ? "number " + std::to_string(numbers[i - 1] + 1)
                            : "numbers " + std::to_string(numbers[i - 1] + 1) + " to " + std::to_string(numbers[i] - 1);
            missing += numbers[i] - numbers[i - 1] - 1;
        }
        if (gaps == 0) return;
        gaps_ = "'" + pattern + "' has no picture " + first + (gaps > 1 ? " and " + std::to_string(gaps - 1) + " more gaps" : "") +
                " (" + std::to_string(missing) + " missing): the pictures it has play one after another";
    }

    std::string gaps_;
    std::vector<std::string> files_;
    FrameRate rate_;
    uint64_t maxPixels_ = 0;
    host::Image current_;
    long loaded_ = -1;
};

// Decode is the one way forward: it fills current_, counts in decoded_ and sets ended_ once the
// reader has no more, after which the last picture is repeated. EndWarning compares that count
// with the length the file promised.
class VideoSource : public InputSource {
public:
    ~VideoSource() override { reader_.Close(); }
    bool Open(const std::string& path, const VideoInfo& info, const FrameRate& rate, double start,
              std::string* error) {
        path_ = path;
        info_ = info;
        rate_ = rate;
        start_ = start;
        width_ = info.width;
        height_ = info.height;
        description_ = "'" + path + "'";
        // The reader is asked for premultiplied frames, so Read copies current_ as it is; a
        // Premultiply there would apply alpha twice.
        return reader_.Open(path, info, width_, height_, rate, VideoReader::From::kStart, start, error,
                            VideoReader::Alpha::kPremultiplied);
    }
    int FramesFrom(double start, const FrameRate& rate) const override {
        // With a known duration a start past the end still counts one frame, the one
        // ReadLastPicture looks for.
        if (info_.duration > 0) return std::max(1, FramesIn(info_.duration - start, rate));
        return 0;
    }
    bool Read(int, double, host::Image* premultiplied, std::string* error) override {
        if (!Decode(error)) return false;
        *premultiplied = current_;
        return true;
    }
    // Only the copy to the caller is saved: the frame is decoded and counted, so the next Read is
    // one frame further on.
    bool Skip(std::string* error) override { return Decode(error); }
    bool decodesToItsEnd() const override { return true; }
    std::string OpenWarning() const override {
        std::string notes;
        if (info_.hasSound) notes = description_ + " has sound, which is not written: the output is picture only";
        if (info_.interlaced)
            notes += (notes.empty() ? description_ + " is" : "; it is also") +
                     std::string(" interlaced: its frames are deinterlaced (bwdif) as they are read");
        return notes;
    }
    bool ended() const override { return ended_; }
    std::string EndWarning() const override {
        const int promised = FramesFrom(start_, rate_);
        // One frame short is let pass: of 100 promised, 99 decoded is silent and 98 warns. An
        // unknown length promises 0 and so never warns, and neither does a start past the last
        // frame, where decoded_ stays 0.
        if (!ended_ || decoded_ == 0 || decoded_ + 1 >= promised) return std::string();
        std::string warning = description_ + " has " + std::to_string(decoded_) +
                              " decodable frames where its length promises " + std::to_string(promised) +
                              " (cut short or damaged?)";
        const std::string complaint = reader_.Complaints();
        const size_t lastLine = complaint.find_last_of('\n');
        if (!complaint.empty()) warning += "; ffmpeg: " + complaint.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        return warning;
    }

private:
    // The next frame into current_, straight; past the end the last one holds.
    bool Decode(std::string* error) {
        if (ended_) return true;
        if (reader_.Next(&current_, error)) {
            ++decoded_;
            return true;
        }
        // Next returns false for the end and for a failure alike; only a message tells them apart,
        // so `error` has to come in empty.
        if (!error->empty()) return false;
        ended_ = true;
        return decoded_ > 0 || ReadLastPicture(error);
    }

    // A start past the last frame shows the last picture, as a render past
    // the end does.
    bool ReadLastPicture(std::string* error) {
        // The last second as the file says it is; a file cut short (its index
        // promising more than it holds) has nothing there, so then the whole
        // of it, keeping the last picture that decodes.
        bool found = false;
        for (const VideoReader::From from : {VideoReader::From::kLastSecond, VideoReader::From::kStart}) {
            VideoReader tail;
            if (tail.Open(path_, info_, width_, height_, rate_, from, 0, error, VideoReader::Alpha::kPremultiplied))
                while (tail.Next(&current_, error)) found = true;
            tail.Close();
            // A failure ends the search before the second try; a last second that is empty without
            // a message goes on to it.
            if (found || !error->empty()) break;
        }
        // A failure after at least one picture is forgiven: that picture is shown and the message
        // dropped.
        if (!error->empty() && !found) return false;
        error->clear();
        if (!found) {
            *error = description_ + " has no frame to show";
            return false;
        }
        return true;
    }

    std::string path_;
    VideoInfo info_;
    FrameRate rate_;
    double start_ = 0;
    VideoReader reader_;
    host::Image current_;  // premultiplied by the reader's thread
    int decoded_ = 0;
    bool ended_ = false;
};

bool CheckReadable(const std::string& path, std::string* error) {
    if (path == "-") {
        *error = "input '-': standard input is not read, being a pipe: name a picture, sequence or video file";
        return false;
    }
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
    // Opening one would wait for a writer, and its bytes could not be read twice.
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        *error = "input '" + path + "' is a pipe, not a file: name a picture, sequence or video file";
        return false;
    }
    // stat succeeds on a file one has no right to read; only opening it shows that.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = "cannot read input '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::fclose(file);
    return true;
}

}  // namespace

// Returns null with a message on failure. The rate is set first because a sequence is opened with
// it; a video without --fps replaces it further down, before its own Open hands it to the reader.
std::unique_ptr<InputSource> OpenInput(const PlaySettings& options, FrameRate* rate, std::string* error) {
    *rate = options.fpsGiven ? options.fps : FrameRate{30, 1};
    if (options.input.empty()) {
        const bool sized = options.width > 0;
        return std::unique_ptr<InputSource>(
            new SampleSource(sized ? options.width : kSampleWidth, sized ? options.height : kSampleHeight));
    }
    // A file that exists is read as itself, whatever its name holds.
    struct stat existing;
    // So a picture file really called shot_%04d.png opens as a still, not as a pattern.
    const bool exists = stat(options.input.c_str(), &existing) == 0;
    if (!exists && HasSequenceField(options.input)) {
        std::unique_ptr<SequenceSource> source(new SequenceSource());
        if (!source->Open(options.input, *rate, options.maxPixels, error)) return nullptr;
        return source;
    }
    const std::string path = exists ? options.input : LiteralName(options.input);
    if (!CheckReadable(path, error)) return nullptr;
    // A still is told by its bytes as well as its name; still formats other
    // than PNG and JPEG are refused here, not handed to ffmpeg as a clip.
    const std::string pictureKind = PictureKindInFile(path);
    if (!pictureKind.empty() && pictureKind != "PNG" && pictureKind != "JPEG") {
        *error = "'" + path + "' is a " + pictureKind + " picture: pictures are read as PNG or JPEG only; convert it " +
                 "first (for example: ffmpeg -i '" + path + "' picture.png)";
        return nullptr;
    }
    // Name or bytes suffice: a JPEG called clip.mov is a still, and a .png with unknown bytes goes
    // to ReadPicture, not to ffmpeg.
    if (PictureFormatOf(path) != PictureFormat::kNone || !pictureKind.empty()) {
        std::unique_ptr<StillSource> source(new StillSource());
        if (!source->Open(path, options.maxPixels, error)) return nullptr;
        return source;
    }
    VideoInfo info;
    if (!ProbeVideo(path, &info, error)) return nullptr;
    // Refused before one frame is decoded, by the larger of the decoder's
    // frames and the displayed ones that come out of ffmpeg.
    uint64_t width = uint64_t(info.width), height = uint64_t(info.height);
    // Stored 1920x1088 shown as 1920x1080 counts as 2088960 pixels, not 2073600. Width and height
    // change together so the message names a real size, and 64 bits keep the product from
    // overflowing an int.
    if (uint64_t(info.storedWidth) * uint64_t(info.storedHeight) > width * height)
        width = uint64_t(info.storedWidth), height = uint64_t(info.storedHeight);
    if (width * height > options.maxPixels) {
        *error = "cannot decode '" + path + "': " + TooManyPixels(width, height, options.maxPixels);
        return nullptr;
    }
    if (!options.fpsGiven) *rate = info.rate;
    std::unique_ptr<VideoSource> source(new VideoSource());
    if (!source->Open(path, info, *rate, options.start, error)) return nullptr;
    return source;
}

}  // namespace tools
