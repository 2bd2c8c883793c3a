// Encodes straight RGBA frames into a video file through an ffmpeg child
// process (raw frames through a pipe). The container and codec follow the
// file name: .mp4 H.264 without alpha, .mov QuickTime Animation and .mkv FFV1
// with alpha.
#pragma once

#include "host/image.h"
#include "tools/media/child_process.h"
#include "tools/core/play_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace tools {

enum class VideoFormat { kNone, kMp4, kMov, kMkv };

VideoFormat VideoFormatOf(const std::string& path);
bool VideoFormatKeepsAlpha(VideoFormat format);

class VideoWriter {
public:
    // Starts ffmpeg writing `path` (the caller's temporary name) in `format`.
    bool Open(const std::string& path, VideoFormat format, int width, int height, const FrameRate& rate,
              std::string* error);
    bool Write(const host::Image& straight, std::string* error);
    // Ends the stream and waits for ffmpeg; false when it failed.
    bool Finish(std::string* error);
    void Abandon();  // stops ffmpeg; the caller removes the file

private:
    std::string EncoderError(const std::string& what) const;

    std::unique_ptr<ChildProcess> ffmpeg_;
    std::vector<uint8_t> topDown_;
    int width_ = 0, height_ = 0;
};

}  // namespace tools
