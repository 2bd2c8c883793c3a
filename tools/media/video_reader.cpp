#include "tools/media/video_reader.h"

#include "tools/media/pixels.h"
#include "tools/media/video_probe.h"

#include <cstdio>

namespace tools {

bool VideoReader::Open(const std::string& path, const VideoInfo& info, int width, int height,
                       const FrameRate& rate, From from, double start, std::string* error, Alpha alpha) {
    path_ = path;
    width_ = width;
    height_ = height;
    alpha_ = alpha;
    ended_ = false;
    for (std::vector<uint8_t>& frame : frames_) frame.resize(size_t(width) * size_t(height) * 4);
    char startText[32];
    std::snprintf(startText, sizeof startText, "%.6f", start);
    // fps= makes the frame times regular: frame n shows what the clip shows
    // at its n / rate seconds, the last picture begun by then (round=up). A
    // container's timestamps are rounded (Matroska's to milliseconds), so
    // every picture after the first counts as a millisecond early: one that
    // begins exactly on a frame's time is not taken for a later one. scale=
    // guards the size against rotation and odd sample aspect ratios; vflip
    // hands the rows over bottom-up, as the host's pictures are, from
    // ffmpeg's own threads.
    // An interlaced clip is made whole frames first (bwdif, on the frames
    // marked interlaced only), else its moving edges comb.
    const std::string filters = std::string(info.interlaced ? "bwdif=mode=send_frame:deint=interlaced," : "") +
                                "setpts='if(eq(N,0),PTS,PTS-0.001/TB)',fps=" + rate.text() + ":round=up,scale=" +
                                std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic,vflip";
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
    if (!ffmpeg_) return false;
    ready_ = first_ = 0;
    outputEnded_ = closing_ = false;
    pump_ = std::thread(&VideoReader::Pump, this);
    return true;
}

void VideoReader::Pump() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ready_ < 2 || closing_; });
        if (closing_) return;
        std::vector<uint8_t>& frame = frames_[(first_ + ready_) % 2];  // not the caller's: free
        hold.unlock();
        const size_t got = ffmpeg_->Read(frame.data(), frame.size());
        hold.lock();
        if (got < frame.size()) {
            outputEnded_ = true;
            changed_.notify_all();
            return;
        }
        // Not counted as ready yet, so the caller leaves it alone.
        if (alpha_ == Alpha::kPremultiplied) {
            hold.unlock();
            PremultiplyPixels(frame.data(), frame.size());
            hold.lock();
        }
        ++ready_;
        changed_.notify_all();
    }
}

bool VideoReader::Next(host::Image* picture, std::string* error) {
    error->clear();
    if (ended_ || !ffmpeg_) return false;
    int taken = 0;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return ready_ > 0 || outputEnded_; });
        if (ready_ == 0) {
            hold.unlock();
            pump_.join();
            ended_ = true;
            ffmpeg_->CloseStdout();
            const int status = ffmpeg_->Wait();
            if (status != 0) {
                const std::string why = ffmpeg_->ErrorText();
                *error = "cannot decode '" + path_ + "': " + (why.empty() ? "ffmpeg failed" : why);
            }
            return false;
        }
        taken = first_;
    }
    // Still counted as ready while it is handed over, so the thread leaves it
    // alone; the caller's old pixels, of the same size, are its next free frame.
    if (picture->width != width_ || picture->height != height_) *picture = host::Image(width_, height_);
    std::swap(picture->rgba, frames_[taken]);
    {
        std::lock_guard<std::mutex> hold(lock_);
        first_ ^= 1;
        --ready_;
    }
    changed_.notify_all();
    return true;
}

void VideoReader::Close() {
    if (!ffmpeg_) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    // Ended first, so a read the thread is waiting in returns and it can be joined.
    ffmpeg_->Terminate();
    if (pump_.joinable()) pump_.join();
    ffmpeg_->CloseStdout();
    ffmpeg_->Wait();
    ffmpeg_.reset();
}

}  // namespace tools
