// What every benchmark opens: a host session without per-call checks, fed a
// noisy picture, and the load address of the plug-in, so counters can tell
// the plug-in's own calls from the harness's and the driver's.
#pragma once

#include "host/session.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {

// Null (and the benchmark marked as failed) when the session cannot be made.
std::unique_ptr<host::Session> OpenSession(benchmark::State& state, const char* pluginPath, int width, int height,
                                           int pictureWidth, int pictureHeight);

// Where the session's plug-in library is mapped.
const void* PluginBase(host::Session& session);

// True when `caller` lies in the library mapped at `base`.
bool CalledFrom(const void* base, const void* caller);

}  // namespace bench
