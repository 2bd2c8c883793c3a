// Decodes a video through an ffmpeg child process into straight RGBA frames at
// a chosen rate and size, from a start time on (raw frames through a pipe).
#pragma once

#include "host/image.h"
#include "tools/zyli-render/child_process.h"
#include "tools/zyli-render/options.h"

#include <memory>
#include <string>
#include <vector>

namespace zr {

class VideoReader {
public:
    // Starts ffmpeg; frames come out `width` x `height`, at `rate`, from `start` seconds on.
    bool Open(const std::string& path, int width, int height, const FrameRate& rate, double start,
              std::string* error);
    // The next frame, straight alpha, rows bottom-up. False at the end of the
    // video (`error` empty) or when ffmpeg failed (`error` says why).
    bool Next(host::Image* straight, std::string* error);
    void Close();

private:
    std::unique_ptr<ChildProcess> ffmpeg_;
    std::string path_;
    std::vector<uint8_t> topDown_;
    int width_ = 0, height_ = 0;
    bool ended_ = false;
};

}  // namespace zr
