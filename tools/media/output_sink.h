// Where rendered frames go: one picture, a numbered picture sequence or a
// video, chosen by the output name. Nothing appears under the final names
// until Commit; Discard (or destruction without Commit) leaves no trace.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"

#include <memory>
#include <string>

namespace tools {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Whether frame `index` of `total` is written at all (a picture keeps the last).
    virtual bool Wants(int, int) const { return true; }
    // Whether the format can hold alpha; if not, frames are laid over a colour first.
    virtual bool keepsAlpha() const = 0;
    // One frame: straight alpha, rows bottom-up, at the size given to OpenOutput.
    virtual bool Write(const host::Image& straight, std::string* error) = 0;
    // Every frame out of the process (a video's encoder done); Commit does it
    // too when it was not asked first. Then Commit only gives the final names.
    virtual bool FinishWriting(std::string*) { return true; }
    virtual bool Commit(std::string* error) = 0;
    virtual void Discard() = 0;
};

// Whether zyli-render can tell from the name what to write; checked before
// any work, since a bad name is a usage error.
bool CheckOutputName(const std::string& path, std::string* error);

// Reserves the output (folders made, temporary file created) for frames of
// `width` x `height` at `rate`; the name must have passed CheckOutputName.
// A sequence of about `plannedFrames` pictures refuses older pictures of its
// name numbered past them, or with `overwrite` removes them when committed.
std::unique_ptr<OutputSink> OpenOutput(const std::string& path, int width, int height, const FrameRate& rate,
                                       int plannedFrames, bool overwrite, std::string* error);

// Whether `path` names a single picture (a run writing it renders one frame
// unless told otherwise).
bool IsSinglePictureOutput(const std::string& path);

}  // namespace tools
