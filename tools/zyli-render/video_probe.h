// What ffprobe says about a video file's first video stream: size (as shown,
// after rotation), frame rate and length.
#pragma once

#include "tools/zyli-render/options.h"

#include <string>

namespace zr {

struct VideoInfo {
    int width = 0;
    int height = 0;
    FrameRate rate;
    double duration = 0;  // seconds; 0 when the file does not say
    long frames = 0;      // 0 when the file does not say
};

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error);

// ffmpeg and ffprobe read a plain path as a URL or an option when it looks
// like one ("-x", "concat:a|b"); the file: prefix keeps it a file name.
std::string FileUrl(const std::string& path);

}  // namespace zr
