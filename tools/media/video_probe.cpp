#include "tools/media/video_probe.h"

#include "tools/media/child_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace tools {
namespace {

// Containers that hold their own streams, by the first name ffprobe gives
// them (sound-only ones too, to be told apart from videos). Left out on
// purpose: hls, dash, concat, image2 (reads a name as a pattern of other
// files), tee, and every network or device format.
const char* const kOwnStreamContainers[] = {
    "mov", "matroska", "avi", "mpegts", "mpeg", "mpegvideo", "flv", "asf", "ogg", "mxf", "nut", "ivf",
    "yuv4mpegpipe", "h264", "hevc", "m4v", "mjpeg", "gif", "apng", "dv", "rm", "video4linux2",
    "wav", "mp3", "flac", "aac",
};

bool OwnStreamContainer(const std::string& name) {
    for (const char* allowed : kOwnStreamContainers)
        if (name == allowed) return true;
    return false;
}

// ffprobe's and ffmpeg's own limits, so that neither opens a playlist's
// other files even while finding out what the file is.
std::vector<std::string> OwnFileOnly() {
    std::string formats;
    for (const char* allowed : kOwnStreamContainers) formats += (formats.empty() ? "" : ",") + std::string(allowed);
    return {"-protocol_whitelist", "file", "-format_whitelist", formats};
}

std::string NotOwnStreams(const std::string& path, const std::string& container) {
    return "'" + path + "' is " + (container.empty() ? "of a kind ffprobe does not name" : "a '" + container + "' file") +
           ", not a video holding its own frames: playlists and lists of other files are not read, whatever the name";
}

// Whether the file has a sound stream, asked under the same limits as the probe.
bool HasSound(const std::string& path) {
    std::vector<std::string> argv = OwnFileOnly();
    argv.insert(argv.begin(), {"ffprobe", "-v", "error"});
    argv.insert(argv.end(), {"-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0", FileUrl(path)});
    std::string error;
    std::unique_ptr<ChildProcess> probe = ChildProcess::Start(argv, ChildProcess::kStdout, &error);
    if (!probe) return false;
    char buffer[256];
    const size_t got = probe->Read(buffer, sizeof buffer);
    probe->CloseStdout();
    return probe->Wait() == 0 && got > 0;
}

std::string Unquoted(std::string value) {
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

std::string FileUrl(const std::string& path) { return "file:" + path; }

int DisplayWidth(int width, const std::string& sampleAspect) {
    long num = 0, den = 0;
    // An aspect that does not parse, or "0:1", leaves the width as stored. With 720 stored pixels
    // of "16:15" the result is 720 * 16 / 15 = 768.
    if (std::sscanf(sampleAspect.c_str(), "%ld:%ld", &num, &den) != 2 || num <= 0 || den <= 0) return width;
    return int(std::max(1L, std::lround(double(width) * double(num) / double(den))));
}

bool ProbeVideo(const std::string& path, VideoInfo* info, std::string* error) {
    std::vector<std::string> argv = OwnFileOnly();
    argv.insert(argv.begin(), {"ffprobe", "-v", "error"});
    argv.insert(argv.end(), {
        "-select_streams", "V:0", "-show_entries",
        "stream=codec_name,width,height,sample_aspect_ratio,r_frame_rate,avg_frame_rate,nb_frames,duration,field_order,"
        "start_time:stream_side_data=rotation:stream_tags=rotate,alpha_mode:format=format_name,duration,start_time",
        "-of", "flat", FileUrl(path)});
    std::unique_ptr<ChildProcess> probe = ChildProcess::Start(argv, ChildProcess::kStdout, error);
    if (!probe) return false;
    std::string text;
    char buffer[4096];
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
            if (key.compare(0, 17, "streams.stream.0.") == 0) key = key.substr(17);
            if (key.size() > 9 && key.compare(key.size() - 9, 9, ".rotation") == 0) key = "rotation";
            values[key] = Unquoted(line.substr(eq + 1));
        }
        begin = end + 1;
    }
    if (status != 0) {
        const std::string why = probe->ErrorText();
        // "[hls @ 0x...] Format not on whitelist ...": refused before it opened anything.
        if (why.find("not on whitelist") != std::string::npos) {
            const size_t open = why.find('['), at = why.find(" @");
            *error = NotOwnStreams(path, open < at && at != std::string::npos ? why.substr(open + 1, at - open - 1) : "");
            return false;
        }
        *error = "cannot read '" + path + "' as a video: " + (why.empty() ? "ffprobe failed" : why);
        return false;
    }
    // Checked before the streams: a playlist's streams are other files'.
    const std::string formats = values["format.format_name"];
    const std::string container = formats.substr(0, formats.find(','));
    if (!OwnStreamContainer(container)) {
        *error = NotOwnStreams(path, container);
        return false;
    }
    if (values.count("width") == 0) {
        *error = "no video stream in '" + path + "' (sound only?)";
        return false;
    }
    *info = VideoInfo();
    info->demuxer = container;
    info->storedWidth = std::atoi(values["width"].c_str());
    info->storedHeight = std::atoi(values["height"].c_str());
    info->width = DisplayWidth(info->storedWidth, values["sample_aspect_ratio"]);
    info->height = info->storedHeight;
    const std::string rotation = values.count("rotation") ? values["rotation"] : values["tags.rotate"];
    const long quarter = std::labs(std::lround(std::atof(rotation.c_str()) / 90.0)) % 2;
    if (quarter == 1) std::swap(info->width, info->height);

    // Constant-rate streams give a plain r_frame_rate; variable ones an average.
    if (!ParseFrameRate(values["avg_frame_rate"], &info->rate) && !ParseFrameRate(values["r_frame_rate"], &info->rate))
        info->rate = FrameRate{30, 1};
    // A stream's own duration counts from its first frame; a container's may
    // count from zero when the timestamps start later.
    double duration = std::atof(values["duration"].c_str());
    if (!(duration > 0)) {
        const double start = std::atof(values["start_time"].c_str());
        duration = std::atof(values["format.duration"].c_str()) - (start > 0 ? start : 0);
    }
    info->duration = duration > 0 ? duration : 0;
    info->frames = std::atol(values["nb_frames"].c_str());
    // ffmpeg's own VP8/VP9 decoders drop the alpha plane; libvpx keeps it.
    if (values["tags.alpha_mode"] == "1") {
        if (values["codec_name"] == "vp9") info->decoder = "libvpx-vp9";
        if (values["codec_name"] == "vp8") info->decoder = "libvpx";
    }
    if (info->width < 1 || info->height < 1) {
        *error = "cannot read '" + path + "' as a video: its picture size is unknown";
        return false;
    }
    const std::string fields = values["field_order"];
    info->interlaced = fields == "tt" || fields == "bb" || fields == "tb" || fields == "bt";
    info->hasSound = HasSound(path);
    return true;
}

std::vector<std::string> OwnFileInputOptions(const VideoInfo& info) {
    std::vector<std::string> options = OwnFileOnly();
    options.insert(options.end(), {"-f", info.demuxer});
    return options;
}

}  // namespace tools
