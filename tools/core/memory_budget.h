#pragma once
// What a render holds in memory, told before it starts: a huge --size on a
// software rasteriser otherwise runs for minutes and may take the machine's
// memory with it before it fails.

#include <cstdint>
#include <string>

namespace tools {

// Frames read back at once: each frame is read into one of this many buffers
// and written two frames after it was drawn.
constexpr int kReadBackFrames = 3;

// Bytes a render of `width` x `height` needs at its peak: the driver's
// targets, the host's pictures and the read-back, measured on llvmpipe
// (about 44 bytes a pixel and 12 for the frames read back, 20 more side by
// side and 12 for the input panels of the frames read back) and rounded up.
// `inputPixels` is the decoded input frame's size (0 for none); a video
// output adds its encoder's `encoderBytesPerPixel` for every pixel it writes.
uint64_t RenderMemoryEstimate(int width, int height, bool sideBySide, uint64_t inputPixels,
                              uint64_t encoderBytesPerPixel);

// What this process can still be given: the memory the kernel calls
// available, lowered by a control group's limit when one is set. 0 when it
// cannot be told.
uint64_t AvailableMemory();

// Empty when `needed` fits: under `maxMemory` (0: what the machine has
// available, unchecked when that cannot be told). Else why a `size` run
// ("1920x1080", "1280x720 side by side") cannot start and what to do.
std::string MemoryRefusal(uint64_t needed, uint64_t maxMemory, const std::string& size);

// "1.2 GB", "350 MB".
std::string MemoryText(uint64_t bytes);

// Reads "--max-memory" as gigabytes, from 0.01 to 1e6.
bool ParseGigabytes(const std::string& text, uint64_t* bytes);

}  // namespace tools
