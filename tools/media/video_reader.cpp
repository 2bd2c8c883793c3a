#include "tools/media/video_reader.h"

#include "tools/media/pixels.h"
#include "tools/media/video_probe.h"

#include <cstdio>

namespace tools {

bool VideoReader::Open(const std::string& path, const VideoInfo& info, int width, int height,
                       const FrameRate& rate, From from, double start, std::string* error) {
    path_ = path;
    width_ = width;
    height_ = height;
    ended_ = false;
    topDown_.resize(size_t(width) * size_t(height) * 4);
    char startText[32];
    std::snprintf(startText, sizeof startText, "%.6f", start);
    // fps= makes the frame times regular: frame n shows what the clip shows
    // at its n / rate seconds, the last picture begun by then (round=up). A
    // container's timestamps are rounded (Matroska's to milliseconds), so
    // every picture after the first counts as a millisecond early: one that
    // begins exactly on a frame's time is not taken for a later one. scale=
    // guards the size against rotation and odd sample aspect ratios.
    const std::string filters = "setpts='if(eq(N,0),PTS,PTS-0.001/TB)',fps=" + rate.text() + ":round=up,scale=" +
                                std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic";
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error"};
    // -ss counts from the file's first timestamp, so time starts at the first frame.
    if (from == From::kLastSecond) argv.insert(argv.end(), {"-sseof", "-1"});
    else if (start > 0) argv.insert(argv.end(), {"-ss", startText});
    if (!info.decoder.empty()) argv.insert(argv.end(), {"-c:v", info.decoder});
    const std::vector<std::string> ownFile = OwnFileInputOptions(info);
    argv.insert(argv.end(), ownFile.begin(), ownFile.end());
    argv.insert(argv.end(), {"-i", FileUrl(path), "-map", "0:V:0", "-vf", filters, "-f", "rawvideo",
                             "-pix_fmt", "rgba", "pipe:1"});
    ffmpeg_ = ChildProcess::Start(argv, ChildProcess::kStdout, error);
    return ffmpeg_ != nullptr;
}

bool VideoReader::Next(host::Image* straight, std::string* error) {
    error->clear();
    if (ended_ || !ffmpeg_) return false;
    const size_t got = ffmpeg_->Read(topDown_.data(), topDown_.size());
    if (got < topDown_.size()) {
        ended_ = true;
        ffmpeg_->CloseStdout();
        const int status = ffmpeg_->Wait();
        if (status != 0) {
            const std::string why = ffmpeg_->ErrorText();
            *error = "cannot decode '" + path_ + "': " + (why.empty() ? "ffmpeg failed" : why);
        }
        return false;
    }
    if (straight->width != width_ || straight->height != height_) *straight = host::Image(width_, height_);
    FlipRows(topDown_.data(), straight->rgba.data(), width_, height_);
    return true;
}

void VideoReader::Close() {
    if (!ffmpeg_) return;
    ffmpeg_->CloseStdout();  // ffmpeg stops on the broken pipe
    ffmpeg_->Terminate();
    ffmpeg_->Wait();
    ffmpeg_.reset();
}

}  // namespace tools
