// Stands for a zyli-live source that includes one of zyli-render's headers:
// with zyli-live's include roots this must not build (see
// Layers.ZyliLiveCannotIncludeZyliRender).
#include "tools/media/pixels.h"
#include "tools/zyli-render/options.h"
