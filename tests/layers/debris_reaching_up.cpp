// Stands for a debris/ source that includes FXBase, which builds on the
// debris: with the debris layer's include root this must not build (see
// Layers.DebrisCannotIncludeTheFrameworkAboveIt).
#include "debris/debris_passes.h"
#include "framework/fx_base.h"
