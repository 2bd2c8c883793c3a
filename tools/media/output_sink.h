// Where rendered frames go: one picture, a numbered picture sequence or a
// video, chosen by the output name. Nothing appears under the final names
// until Commit; Discard (or destruction without Commit) leaves no trace.
#pragma once

#include "host/image.h"
#include "tools/core/play_settings.h"
#include "tools/media/pixels.h"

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
    // One frame as the plug-in drew it (premultiplied, bottom-up), made into
    // the file's pixels by `how`; a video does that on its encoder's thread.
    virtual bool WritePremultiplied(const host::Image& premultiplied, const FileConversion& how, std::string* error) {
        if (converted_.width != premultiplied.width || converted_.height != premultiplied.height)
            converted_ = host::Image(premultiplied.width, premultiplied.height);
        ConvertForFile(premultiplied.rgba.data(), converted_.rgba.data(), premultiplied.rgba.size() / 4, how);
        return Write(converted_, error);
    }
    // Every frame out of the process (a video's encoder done); Commit does it
    // too when it was not asked first. Then Commit only gives the final names.
    virtual bool FinishWriting(std::string*) { return true; }
    virtual bool Commit(std::string* error) = 0;
    virtual void Discard() = 0;

private:
    host::Image converted_;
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
