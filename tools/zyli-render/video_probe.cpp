/*
 * Runs ffprobe on one file, collects its key=value lines in a map and turns them into a VideoInfo.
 * The output is drained and the exit status taken before parsing, and the caller's struct is
 * untouched until both the status and a width entry have been checked. After that, a missing
 * length or rate falls back to a default, while a missing size still fails.
 */
#include "tools/zyli-render/video_probe.h"

#include "tools/zyli-render/child_process.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace zr {
namespace {

std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string FileUrl(const std::string& path) { return "file:" + path; }

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error) {
    const std::vector<std::string> argv = {
        "ffprobe", "-v", "error", "-select_streams", "v:0",
        "-show_entries",
        "stream=width,height,r_frame_rate,avg_frame_rate,nb_frames,duration:stream_side_data=rotation:"
        "stream_tags=rotate:format=duration",
        "-of", "flat", FileUrl(path)};
    std::unique_ptr<ChildProcess> probe = ChildProcess::Start(argv, ChildProcess::kStdout, error);
    if (!probe) return false;
    std::string text;
    char buffer[4096];
    // Reading to the end comes before Wait, since a child blocked on a full pipe would never exit.
    for (size_t n; (n = probe->Read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    probe->CloseStdout();
    const int status = probe->Wait();

    std::map<std::string, std::string> values;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string key = line.substr(0, eq);
            // Stream keys lose their prefix, but format keys keep theirs, so "duration" and
            // "format.duration" stay separate entries.
            if (key.compare(0, 17, "streams.stream.0.") == 0) key = key.substr(17);
            if (key.size() > 9 && key.compare(key.size() - 9, 9, ".rotation") == 0) key = "rotation";
            values[key] = Unquoted(line.substr(eq + 1));
        }
        begin = end + 1;
    }
    // A file without video can still give status 0, so the absent width is what reveals it.
    if (status != 0 || values.count("width") == 0) {
        const std::string why = probe->ErrorText();
        *error = "cannot read '" + path + "' as a video" +
                 (status == 0 ? std::string(": it has no video stream") : ": " + (why.empty() ? "ffprobe failed" : why));
        return false;
    }
    *info = VideoInfo();
    info->width = std::atoi(values["width"].c_str());
    info->height = std::atoi(values["height"].c_str());
    const std::string rotation = values.count("rotation") ? values["rotation"] : values["tags.rotate"];
    // Only odd quarter turns swap the sides: -90 gives -1, then 1, and swaps; 180 gives 2, then 0,
    // and does not.
    const long quarter = std::labs(std::lround(std::atof(rotation.c_str()) / 90.0)) % 2;
    if (quarter == 1) std::swap(info->width, info->height);

    // Constant-rate streams give a plain r_frame_rate; variable ones an average.
    if (!ParseFrameRate(values["avg_frame_rate"], &info->rate) && !ParseFrameRate(values["r_frame_rate"], &info->rate))
        info->rate = FrameRate{30, 1};
    double duration = std::atof(values["duration"].c_str());
    if (!(duration > 0)) duration = std::atof(values["format.duration"].c_str());
    info->duration = duration > 0 ? duration : 0;
    // An absent key yields an empty string, which atol turns into 0, the value for an unknown
    // count.
    info->frames = std::atol(values["nb_frames"].c_str());
    if (info->width < 1 || info->height < 1) {
        *error = "cannot read '" + path + "' as a video: its picture size is unknown";
        return false;
    }
    return true;
}

}  // namespace zr
