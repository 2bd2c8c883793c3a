// Encodes straight RGBA frames into a video file through an ffmpeg child
// process (raw frames through a pipe). The container and codec follow the
// file name: .mp4 H.264 without alpha, .mov QuickTime Animation and .mkv FFV1
// with alpha.
#pragma once

#include "host/image.h"
#include "tools/media/child_process.h"
#include "tools/core/play_settings.h"
#include "tools/media/pixels.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tools {

enum class VideoFormat { kNone, kMp4, kMov, kMkv };

VideoFormat VideoFormatOf(const std::string& path);
bool VideoFormatKeepsAlpha(VideoFormat format);
// What a pixel of a frame costs in the encoder's own process at its peak,
// measured on ffmpeg 5.1 and rounded up (FFV1 keeps per-slice state for every
// thread); 0 for no video.
uint64_t EncoderBytesPerPixel(VideoFormat format);

// Frames go to ffmpeg from a thread of the writer's own, one frame behind the
// caller: the next frame is drawn while the last is piped (a pipe holds far
// less than a frame, so writing it whole would wait on the encoder).
class VideoWriter {
public:
    VideoWriter() = default;
    ~VideoWriter() { Abandon(); }
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Starts ffmpeg writing `path` (the caller's temporary name) in `format`.
    bool Open(const std::string& path, VideoFormat format, int width, int height, const FrameRate& rate,
              std::string* error);
    // Queues the frame; false when the encoder stopped taking frames (this
    // frame or one queued before it). With `convert` the frame is
    // premultiplied and made straight or opaque on the writer's thread.
    bool Write(const host::Image& straight, std::string* error, const FileConversion* convert = nullptr);
    // Ends the stream once every frame is in and waits for ffmpeg; false when it failed.
    bool Finish(std::string* error);
    void Abandon();  // stops ffmpeg; the caller removes the file

private:
    void Pump();            // the thread: queued frames into ffmpeg, in order
    void StopPump();        // asks the thread to end once the queue is empty, and joins it
    bool EncoderStopped(std::string* error);
    std::string EncoderError(const std::string& what) const;

    std::unique_ptr<ChildProcess> ffmpeg_;
    int width_ = 0, height_ = 0;

    // Two frames, top-down: the caller fills one while the thread pipes the other.
    std::vector<uint8_t> frames_[2];
    FileConversion conversions_[2];
    bool converted_[2] = {true, true};  // false: conversions_ still to be applied
    std::thread pump_;
    std::mutex lock_;
    std::condition_variable changed_;
    int queued_ = 0;   // frames handed to the thread, not yet piped
    int first_ = 0;    // the oldest of them
    bool closing_ = false;
    bool failed_ = false;  // a write to ffmpeg failed: nothing more goes in
};

}  // namespace tools
