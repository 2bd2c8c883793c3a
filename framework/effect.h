// What an effect's source includes: FXBase with its description, the
// parameter kinds and the registration (docs/writing-an-effect.md). The
// framework's families stay behind FXBase (framework/fx_passes.h).
#pragma once

#include "framework/effect_description.h"
#include "framework/fx_base.h"
#include "platform/params.h"
#include "platform/plugin_registry.h"
