/*
 * Makes each frame's pictures: Render reads the input and runs the effect, then LayOut builds the
 * window's and the file's versions from the result. FileLaidOut comes after LayOut, whose layout
 * and composed pair it reuses.
 */
#include "tools/zyli-live/playback.h"

#include "tools/media/pixels.h"

namespace zl {

bool Playback::Open(const tools::PlaySettings& play, std::string* error) {
    play_ = play;
    // Only a starting value: the input gets a pointer to it and may put its own rate there.
    rate_ = play.fpsGiven ? play.fps : tools::FrameRate{30, 1};
    if (!input_.Open(play, &rate_, error)) return false;
    width_ = play.width > 0 ? play.width : input_.source().width();
    height_ = play.height > 0 ? play.height : input_.source().height();
    return true;
}

bool Playback::Render(LivePlugin& plugin, double time, const ShowState& show, std::string* error) {
    // A paused still needs no more reading once it has been loaded.
    if (input_.changed() || !show.paused) {
        if (!input_.Read(time, &inputPicture_, error)) return false;
        plugin.SetInput(inputPicture_);
    }
    if (show.bypass) rendered_ = inputPicture_;
    else plugin.Frame(time, play_.bpm, &rendered_);
    plugin.CollectProblems();
    return true;
}

void Playback::LayOut(const ShowState& show) {
    // Cleared for every frame, or Compose would keep the previous frame's pair.
    composedBoth_ = false;
    sideBySide_ = show.sideBySide;
    if (sideBySide_) Compose(true);
    const host::Image& premultiplied = Premultiplied(sideBySide_);
    if (play_.hasBackground) tools::CompositeOver(premultiplied, play_.background, &file_);
    else tools::Unpremultiply(premultiplied, &file_);
    // Backs transparent areas in the window only; without a chosen background the file keeps its
    // transparency.
    const uint8_t stage[3] = {0x10, 0x10, 0x18};
    tools::CompositeOver(premultiplied, play_.hasBackground ? play_.background : stage, &shown_);
}

const host::Image& Playback::FileLaidOut(bool sideBySide) {
    // The layout on show is already made; only the other one costs work.
    if (sideBySide == sideBySide_) return file_;
    if (sideBySide) Compose(true);
    const host::Image& premultiplied = Premultiplied(sideBySide);
    if (play_.hasBackground) tools::CompositeOver(premultiplied, play_.background, &otherFile_);
    else tools::Unpremultiply(premultiplied, &otherFile_);
    return otherFile_;
}

void Playback::Compose(bool sideBySide) {
    if (!sideBySide || composedBoth_) return;
    inputPanel_.SizeFor(width_, height_);
    tools::Resample(inputPicture_, &inputPanel_);
    tools::PlaceSideBySide(inputPanel_, rendered_, &both_);
    composedBoth_ = true;
}

}  // namespace zl
