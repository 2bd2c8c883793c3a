#include "host/plugin_log.h"

#include <cstring>
#include <mutex>

namespace host {
namespace {

// A plug-in that logs every frame must not grow the host without bound.
constexpr size_t kMaxKeptLines = 1000;

struct LogState {
    std::mutex mutex;  // plug-ins may log from threads of their own
    PluginLogSink sink = nullptr;
    void* context = nullptr;
    std::vector<std::string> kept;
};

LogState& State() {
    static LogState state;
    return state;
}

void FF_CALL OnPluginLog(char* text) {
    if (!text) return;
    std::string line(text, strnlen(text, 4096));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.sink) s.sink(line, s.context);
    else if (s.kept.size() < kMaxKeptLines) s.kept.push_back(std::move(line));
}

}  // namespace

void SetPluginLogSink(PluginLogSink sink, void* context) {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sink = sink;
    s.context = context;
}

std::vector<std::string> TakePluginLog() {
    LogState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<std::string> taken;
    taken.swap(s.kept);
    return taken;
}

ffgl::LogFn PluginLogCallback() { return OnPluginLog; }

}  // namespace host
