// Stands for a host/ source that includes a tools header: with the host's
// include root this must not build (see Layers.HostCannotIncludeTheTools).
#include "host/plugin.h"
#include "tools/core/preset.h"
