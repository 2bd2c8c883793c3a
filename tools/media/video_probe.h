// What ffprobe says about a video file's first video stream (cover art is not
// one): size as shown (rotation and pixel aspect applied), frame rate, length
// and the decoder that keeps its alpha.
#pragma once

#include "tools/core/play_settings.h"

#include <string>
#include <vector>

namespace tools {

struct VideoInfo {
    int width = 0;
    int height = 0;
    int storedWidth = 0, storedHeight = 0;  // a frame as decoded, before pixel aspect and rotation
    FrameRate rate;
    double duration = 0;  // seconds from the first frame; 0 when the file does not say
    long frames = 0;      // 0 when the file does not say
    std::string decoder;  // empty: ffmpeg's choice
    std::string demuxer;  // the container, as ffmpeg's -f names it
    bool interlaced = false;  // its frames are two fields each (deinterlaced on reading)
    bool hasSound = false;    // it has a sound stream (which no output carries)
};

// Display width of `width` stored pixels of aspect "num:den" (ffprobe's
// sample_aspect_ratio); the stored width when the aspect is unknown or square.
int DisplayWidth(int width, const std::string& sampleAspect);

// A clip opens only itself: ffprobe may use the file protocol alone, and the
// container it finds must be one that holds its own streams. A playlist
// (HLS, DASH), a concat list or anything else that names other files or URLs
// is refused, whatever the file is called.
bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error);

// The input options that hold ffmpeg to what ProbeVideo allowed: the file
// protocol only, and the container it found.
std::vector<std::string> OwnFileInputOptions(const VideoInfo& info);

// ffmpeg and ffprobe read a plain path as a URL or an option when it looks
// like one ("-x", "concat:a|b"); the file: prefix keeps it a file name.
std::string FileUrl(const std::string& path);

}  // namespace tools
