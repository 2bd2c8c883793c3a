/*
 * Puts rendered frames into files that get their final names only at the end. OpenOutput picks the
 * sink from the name, and each sink goes through PendingFile: reserved at Open or per frame,
 * filled by Write, then named by Commit or dropped by Discard. The order is Open, a Write per
 * wanted frame, perhaps FinishWriting, then Commit; the sequence and video sinks call Discard from
 * their destructors as well. A sequence also deals with older pictures of its pattern.
 */
#include "tools/media/output_sink.h"

#include "tools/media/pending_file.h"
#include "tools/media/picture_files.h"
#include "tools/media/picture_sequence.h"
#include "tools/media/video_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tools {
namespace {

class PictureSink : public OutputSink {
public:
    bool Open(const std::string& path, std::string* error) {
        format_ = PictureFormatOf(path);
        return file_.Reserve(LiteralName(path), error);
    }
    // Of 48 frames only index 47 is wanted. Write does not check this, so the caller has to ask
    // first.
    bool Wants(int index, int total) const override { return index == total - 1; }
    bool keepsAlpha() const override { return format_ == PictureFormat::kPng; }
    bool Write(const host::Image& straight, std::string* error) override {
        return WritePictureInto(&file_, format_, straight, error);
    }
    bool Commit(std::string* error) override { return file_.Commit(error); }
    void Discard() override { file_.Discard(); }

private:
    PictureFormat format_ = PictureFormat::kPng;
    PendingFile file_;
};

// Each frame has a PendingFile of its own in files_, whose length is both the number of frames
// written and the base for the next number.
class SequenceSink : public OutputSink {
public:
    ~SequenceSink() override { Discard(); }
    bool Open(const std::string& path, int plannedFrames, bool overwrite, std::string* error) {
        format_ = PictureFormatOf(path);
        plannedFrames_ = plannedFrames;
        overwrite_ = overwrite;
        if (!ParseSequencePattern(path, &pattern_, error)) return false;
        if (!overwrite) {
            std::vector<std::string> inTheWay;
            // Pictures numbered up to plannedFrames are due to be replaced and are no obstacle:
            // with 100 planned, an old number 100 passes and 101 refuses the run.
            if (!OlderPictures(plannedFrames, &inTheWay, error)) return false;
            if (!inTheWay.empty()) {
                *error = "'" + path + "' would mix with " + std::to_string(inTheWay.size()) +
                         " older pictures of that name that this run does not replace: ";
                for (size_t i = 0; i < inTheWay.size() && i < 5; ++i) *error += (i ? ", " : "") + inTheWay[i];
                if (inTheWay.size() > 5) *error += " and " + std::to_string(inTheWay.size() - 5) + " more";
                *error += "; remove them or give --overwrite";
                return false;
            }
        }
        // Folders are made only after the refusals above, so a run refused there makes none.
        return MakeParentFolders(path, &madeFolders_, error);
    }
    bool keepsAlpha() const override { return format_ == PictureFormat::kPng; }
    bool Write(const host::Image& straight, std::string* error) override {
        PendingFile file;
        // Numbers start at 1. A frame that fails is not added to files_, so its number is not used
        // up.
        if (!file.Reserve(SequenceFileName(pattern_, long(files_.size()) + 1), error)) return false;
        if (!WritePictureInto(&file, format_, straight, error)) return false;
        files_.push_back(std::move(file));
        return true;
    }
    bool Commit(std::string* error) override {
        for (PendingFile& file : files_)
            if (!file.Commit(error)) return false;
        // From here the folders hold output; emptying the list keeps the destructor's Discard from
        // trying to remove them.
        madeFolders_.clear();
        // Older pictures past the new last one would read as part of it. Up to
        // the planned count they were to be replaced anyway (a video input can
        // end early); past it only --overwrite removes them.
        std::vector<std::string> older;
        if (!OlderPictures(long(files_.size()), &older, error)) return false;
        // older[i] and numbers_[i] are the same picture. With 100 planned and 90 written, old 91
        // to 100 go; 101 goes only with overwrite.
        for (size_t i = 0; i < older.size(); ++i)
            if (overwrite_ || numbers_[i] <= plannedFrames_) unlink(older[i].c_str());
        return true;
    }
    void Discard() override {
        // The pending files go first, so that they are out of the folders before those are
        // removed.
        files_.clear();
        RemoveMadeFolders(&madeFolders_);
    }

private:
    // Existing pictures of the pattern numbered past `last`, into `older`
    // (their numbers in numbers_).
    bool OlderPictures(long last, std::vector<std::string>* older, std::string* error) {
        older->clear();
        std::vector<std::string> files;
        std::vector<long> numbers;
        // Cleared before the early return too, so it stays in step with `older`.
        numbers_.clear();
        struct stat info;
        // A pattern without a folder means the current one; stat on an empty path would fail and
        // pass for a new folder.
        const std::string folder = pattern_.folder.empty() ? "." : pattern_.folder;
        if (stat(folder.c_str(), &info) != 0) return true;  // a new folder holds nothing
        if (!FindSequenceFiles(pattern_, &files, error, &numbers)) return false;
        for (size_t i = 0; i < files.size(); ++i)
            if (numbers[i] > last) {
                older->push_back(files[i]);
                numbers_.push_back(numbers[i]);
            }
        return true;
    }

    PictureFormat format_ = PictureFormat::kPng;
    SequencePattern pattern_;
    std::vector<PendingFile> files_;
    std::vector<std::string> madeFolders_;
    std::vector<long> numbers_;
    long plannedFrames_ = 0;
    bool overwrite_ = false;
};

// The encoder writes to the temporary path of file_, so that file is reserved before the writer
// opens. The writer has to finish before the file gets its name, and be abandoned before the file
// is dropped.
class VideoSink : public OutputSink {
public:
    ~VideoSink() override { Discard(); }
    bool Open(const std::string& path, int width, int height, const FrameRate& rate, std::string* error) {
        format_ = VideoFormatOf(path);
        return file_.Reserve(LiteralName(path), error) && writer_.Open(file_.temporaryPath(), format_, width, height, rate, error);
    }
    bool keepsAlpha() const override { return VideoFormatKeepsAlpha(format_); }
    bool Write(const host::Image& straight, std::string* error) override { return writer_.Write(straight, error); }
    bool WritePremultiplied(const host::Image& premultiplied, const FileConversion& how, std::string* error) override {
        return writer_.Write(premultiplied, error, &how);
    }
    bool FinishWriting(std::string* error) override {
        // A second call after success does nothing; after a failure finished_ stays false, so
        // Discard still abandons the writer.
        if (!finished_) finished_ = writer_.Finish(error);
        return finished_;
    }
    bool Commit(std::string* error) override { return FinishWriting(error) && file_.Commit(error); }
    void Discard() override {
        if (!finished_) writer_.Abandon();
        file_.Discard();
    }

private:
    VideoFormat format_ = VideoFormat::kNone;
    PendingFile file_;
    VideoWriter writer_;
    bool finished_ = false;
};

}  // namespace

bool IsSinglePictureOutput(const std::string& path) {
    return PictureFormatOf(path) != PictureFormat::kNone && !HasSequenceField(path);
}

bool CheckOutputName(const std::string& path, std::string* error) {
    const bool sequence = HasSequenceField(path);
    if (PictureFormatOf(path) != PictureFormat::kNone) {
        SequencePattern pattern;
        return !sequence || ParseSequencePattern(path, &pattern, error);
    }
    // A name like clip_%04d.mp4 falls through to the message: a number field is for pictures only.
    if (VideoFormatOf(path) != VideoFormat::kNone && !sequence) return true;
    *error = "cannot tell what to write from the name '" + path + "': use .png or .jpg (with %04d in the name " +
             "for a sequence), .mp4, .mov or .mkv";
    return false;
}

// Width, height and rate matter only to a video, plannedFrames and overwrite only to a sequence.
// Whatever is not a picture name is opened as a video, so a name that CheckOutputName refuses must
// not get here.
std::unique_ptr<OutputSink> OpenOutput(const std::string& path, int width, int height, const FrameRate& rate,
                                       int plannedFrames, bool overwrite, std::string* error) {
    if (PictureFormatOf(path) != PictureFormat::kNone) {
        if (HasSequenceField(path)) {
            std::unique_ptr<SequenceSink> sink(new SequenceSink());
            if (!sink->Open(path, plannedFrames, overwrite, error)) return nullptr;
            return sink;
        }
        std::unique_ptr<PictureSink> sink(new PictureSink());
        if (!sink->Open(path, error)) return nullptr;
        return sink;
    }
    std::unique_ptr<VideoSink> sink(new VideoSink());
    if (!sink->Open(path, width, height, rate, error)) return nullptr;
    return sink;
}

}  // namespace tools
