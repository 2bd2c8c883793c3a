// Decodes a video through an ffmpeg child process into straight RGBA frames at
// a chosen rate and size, from a start time on (raw frames through a pipe).
#pragma once

#include "host/image.h"
#include "tools/media/child_process.h"
#include "tools/media/video_probe.h"
#include "tools/core/play_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

class VideoReader {
public:
    // Where decoding begins: `start` seconds after the first frame, or the
    // video's last second (to find its last picture).
    enum class From { kStart, kLastSecond };
    // Starts ffmpeg on what ProbeVideo found in `path` (its container, its
    // decoder, nothing but the file itself); frames come out `width` x
    // `height`, at `rate`.
    bool Open(const std::string& path, const VideoInfo& info, int width, int height, const FrameRate& rate,
              From from, double start, std::string* error);
    // The next frame, straight alpha, rows bottom-up. False at the end of the
    // video (`error` empty) or when ffmpeg failed (`error` says why).
    bool Next(host::Image* straight, std::string* error);
    // What ffmpeg complained about while decoding (a damaged file), if anything.
    std::string Complaints() const { return ffmpeg_ ? ffmpeg_->ErrorText() : std::string(); }
    void Close();

private:
    std::unique_ptr<ChildProcess> ffmpeg_;
    std::string path_;
    std::vector<uint8_t> topDown_;
    int width_ = 0, height_ = 0;
    bool ended_ = false;
};

}  // namespace tools
