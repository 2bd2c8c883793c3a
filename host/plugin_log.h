// The host's log callback. A plug-in hands it lines of text (also while it
// initialises or instantiates); the callback carries no context, so the log
// is one per process, shared by every loaded plug-in.
#pragma once

#include "platform/ffgl_abi.h"

#include <string>
#include <vector>

namespace host {

// Receives each line as it arrives, without its trailing newline.
using PluginLogSink = void (*)(const std::string& line, void* context);

// Where lines go from now on; a null sink keeps them for TakePluginLog.
void SetPluginLogSink(PluginLogSink sink, void* context);

// The kept lines, oldest first, and forgets them.
std::vector<std::string> TakePluginLog();

// The function every loaded plug-in gets as its log callback.
ffgl::LogFn PluginLogCallback();

}  // namespace host
