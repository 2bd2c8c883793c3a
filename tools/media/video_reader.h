// Decodes a video through an ffmpeg child process into straight RGBA frames at
// a chosen rate and size, from a start time on (raw frames through a pipe).
#pragma once

#include "host/image.h"
#include "tools/media/child_process.h"
#include "tools/media/video_probe.h"
#include "tools/core/play_settings.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

// Frames are read from ffmpeg by a thread of the reader's own, up to two ahead
// of the caller, rows bottom-up and premultiplied there if asked: the clip
// decodes and converts while the caller draws (a pipe holds far less than a
// frame, so ffmpeg would otherwise wait for each read).
class VideoReader {
public:
    VideoReader() = default;
    ~VideoReader() { Close(); }
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Where decoding begins: `start` seconds after the first frame, or the
    // video's last second (to find its last picture).
    enum class From { kStart, kLastSecond };
    // Starts ffmpeg on what ProbeVideo found in `path` (its container, its
    // decoder, nothing but the file itself); frames come out `width` x
    // `height`, at `rate`, with straight alpha or premultiplied.
    enum class Alpha { kStraight, kPremultiplied };
    bool Open(const std::string& path, const VideoInfo& info, int width, int height, const FrameRate& rate,
              From from, double start, std::string* error, Alpha alpha = Alpha::kStraight);
    // The next frame, rows bottom-up, its alpha as opened; `picture` takes
    // its pixels (and gives the reader its old ones, no copy). False at the
    // end of the video (`error` empty) or when ffmpeg failed (`error` says why).
    bool Next(host::Image* picture, std::string* error);
    // What ffmpeg complained about while decoding (a damaged file), if anything.
    std::string Complaints() const { return ffmpeg_ ? ffmpeg_->ErrorText() : std::string(); }
    void Close();

private:
    void Pump();  // the thread: whole frames from ffmpeg until its output ends

    std::unique_ptr<ChildProcess> ffmpeg_;
    std::string path_;
    int width_ = 0, height_ = 0;
    Alpha alpha_ = Alpha::kStraight;
    bool ended_ = false;

    // Two frames, bottom-up: the thread fills one while the caller takes the other.
    std::vector<uint8_t> frames_[2];
    std::thread pump_;
    std::mutex lock_;
    std::condition_variable changed_;
    int ready_ = 0;        // frames read whole, not yet taken
    int first_ = 0;        // the oldest of them
    bool outputEnded_ = false;  // ffmpeg's output ended (a short read)
    bool closing_ = false;
};

}  // namespace tools
