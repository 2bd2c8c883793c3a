/*
 * Encodes raw RGBA frames into a video file by piping them to an ffmpeg child process. Open starts
 * the child and a thread, Write flips each picture into one of two buffers, and Pump converts that
 * buffer if asked and feeds it to ffmpeg, so the caller can prepare the next frame meanwhile. The
 * buffers form a ring described by first_ and queued_, which both threads change under lock_.
 * After a successful Open come the Write calls, then Finish to complete the file or Abandon to
 * drop it.
 */
#include "tools/media/video_writer.h"

#include "tools/media/pixels.h"
#include "tools/media/video_probe.h"

#include <cctype>

namespace tools {

// A dot counts only after the last slash: "clips.v2/out" gives kNone, while "a/Out.MP4" gives
// kMp4.
VideoFormat VideoFormatOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return VideoFormat::kNone;
    std::string ext = path.substr(dot + 1);
    // tolower is undefined for negative values, which a plain char of a UTF-8 name can hold, hence
    // the cast.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4") return VideoFormat::kMp4;
    if (ext == "mov") return VideoFormat::kMov;
    if (ext == "mkv") return VideoFormat::kMkv;
    return VideoFormat::kNone;
}

uint64_t EncoderBytesPerPixel(VideoFormat format) {
    switch (format) {
        case VideoFormat::kMp4: return 64;
        case VideoFormat::kMov: return 32;
        case VideoFormat::kMkv: return 160;
        case VideoFormat::kNone: break;
    }
    return 0;
}

// Must agree with the pixel formats chosen in Open: argb and bgra carry alpha, yuv420p has no
// plane for it.
bool VideoFormatKeepsAlpha(VideoFormat format) { return format == VideoFormat::kMov || format == VideoFormat::kMkv; }

bool VideoWriter::Open(const std::string& path, VideoFormat format, int width, int height, const FrameRate& rate,
                       std::string* error) {
    for (std::vector<uint8_t>& frame : frames_) frame.resize(size_t(width) * size_t(height) * 4);
    width_ = width, height_ = height;
    // -xerror: without it ffmpeg exits 0 when a full disk fails its last
    // writes ("Error writing trailer"), leaving a cut file.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y", "-xerror",
                                     "-f", "rawvideo", "-pix_fmt", "rgba",
                                     "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", rate.text(), "-i", "pipe:0"};
    switch (format) {
        // A 641x361 picture is padded to 642x362, the extra column and row at the right and
        // bottom.
        case VideoFormat::kMp4:
            // yuv420p needs even sides; BT.709 tagged so players convert back as we converted.
            argv.insert(argv.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt709:out_range=tv",
                                     "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p",
                                     "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                     "-color_range", "tv", "-movflags", "+faststart", "-f", "mp4"});
            break;
        case VideoFormat::kMov:
            argv.insert(argv.end(), {"-c:v", "qtrle", "-pix_fmt", "argb", "-f", "mov"});
            break;
        case VideoFormat::kMkv:
            argv.insert(argv.end(), {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgra", "-f", "matroska"});
            break;
        case VideoFormat::kNone:
            *error = "no video format for '" + path + "'";
            return false;
    }
    // The output name goes last because ffmpeg applies options to the file that follows them.
    argv.push_back(FileUrl(path));
    ffmpeg_ = ChildProcess::Start(argv, ChildProcess::kStdin, error);
    if (!ffmpeg_) return false;
    // Set without the lock, as the thread does not exist yet.
    queued_ = first_ = 0;
    closing_ = failed_ = false;
    pump_ = std::thread(&VideoWriter::Pump, this);
    return true;
}

void VideoWriter::Pump() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return queued_ > 0 || closing_; });
        // The queue is tested rather than closing_, so frames still waiting at StopPump are
        // written first.
        if (queued_ == 0) return;  // closing, everything piped
        std::vector<uint8_t>& frame = frames_[first_];
        const bool convert = !converted_[first_];
        const FileConversion how = conversions_[first_];
        // Conversion and a blocking pipe write run unlocked so Write can fill the other buffer;
        // this one stays counted in queued_ and is therefore not reused.
        hold.unlock();
        if (convert) ConvertForFile(frame.data(), frame.data(), frame.size() / 4, how);
        const bool written = ffmpeg_->Write(frame.data(), frame.size());
        hold.lock();
        if (!written) {
            failed_ = true;
            // Emptying the queue drops frames that can no longer be delivered; the wake-up
            // releases a Write waiting for room.
            queued_ = 0;
            changed_.notify_all();
            return;
        }
        first_ ^= 1;
        --queued_;
        changed_.notify_all();
    }
}

// Does nothing once the thread is joined, so Finish can reach it twice through EncoderStopped.
// Call it without holding lock_, which it takes itself.
void VideoWriter::StopPump() {
    if (!pump_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    pump_.join();
}

bool VideoWriter::EncoderStopped(std::string* error) {
    StopPump();
    ffmpeg_->CloseStdin();
    ffmpeg_->Wait();
    *error = EncoderError("stopped taking frames");
    return false;
}

// True means the frame is queued, not encoded: a pipe failure shows up in a later Write or in
// Finish.
bool VideoWriter::Write(const host::Image& straight, std::string* error, const FileConversion* convert) {
    // The encoder reads fixed-size frames: another size would cut or overrun them.
    if (straight.width != width_ || straight.height != height_ ||
        straight.rgba.size() != size_t(width_) * size_t(height_) * 4) {
        *error = "a frame of " + std::to_string(straight.width) + "x" + std::to_string(straight.height) +
                 " in a video of " + std::to_string(width_) + "x" + std::to_string(height_);
        return false;
    }
    int free = 0;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return queued_ < 2 || failed_; });
        if (failed_) {
            // StopPump locks the same mutex, so keeping it here would deadlock.
            hold.unlock();
            return EncoderStopped(error);
        }
        // With first_ 1 and one frame queued, (1 + 1) % 2 picks buffer 0.
        free = (first_ + queued_) % 2;
    }
    // The thread touches only queued frames: this one is the caller's until handed over.
    FlipRows(straight.rgba.data(), frames_[free].data(), straight.width, straight.height);
    converted_[free] = convert == nullptr;
    if (convert) conversions_[free] = *convert;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++queued_;
    }
    changed_.notify_all();
    return true;
}

bool VideoWriter::Finish(std::string* error) {
    StopPump();
    // Readable without the lock, since the thread that sets it has been joined.
    if (failed_) return EncoderStopped(error);
    // End of input is what lets ffmpeg finish the file and exit, so it must precede Wait.
    ffmpeg_->CloseStdin();
    if (ffmpeg_->Wait() == 0) return true;
    *error = EncoderError("failed");
    return false;
}

void VideoWriter::Abandon() {
    if (!ffmpeg_) return;
    // Ended first, so a write the thread is waiting in fails and it can be joined.
    ffmpeg_->Terminate();
    StopPump();
    ffmpeg_->CloseStdin();
    ffmpeg_->Wait();
    ffmpeg_.reset();
}

std::string VideoWriter::EncoderError(const std::string& what) const {
    const std::string why = ffmpeg_->ErrorText();
    return "the video encoder (ffmpeg) " + what + (why.empty() ? std::string() : ": " + why);
}

}  // namespace tools
