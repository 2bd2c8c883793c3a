#pragma once
// What a render holds in memory, told before it starts: a huge --size on a
// software rasteriser otherwise runs for minutes and may take the machine's
// memory with it before it fails.

#include <cstdint>
#include <string>

namespace tools {

// Bytes a render of `width` x `height` needs at its peak: the driver's
// targets, the host's pictures and the read-back, measured on llvmpipe
// (about 44 bytes a pixel, 20 more side by side) and rounded up.
// `inputPixels` is the decoded input frame's size (0 for none); a video
// output adds its encoder's `encoderBytesPerPixel` for every pixel it writes.
uint64_t RenderMemoryEstimate(int width, int height, bool sideBySide, uint64_t inputPixels,
                              uint64_t encoderBytesPerPixel);

// What this process can still be given: the memory the kernel calls
// available, lowered by a control group's limit when one is set. 0 when it
// cannot be told.
uint64_t AvailableMemory();

// "1.2 GB", "350 MB".
std::string MemoryText(uint64_t bytes);

// Reads "--max-memory" as gigabytes, from 0.01 to 1e6.
bool ParseGigabytes(const std::string& text, uint64_t* bytes);

}  // namespace tools
