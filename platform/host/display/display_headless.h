// The adapter of a run without a window: the screen kept in memory.
#pragma once

#include "platform/host/display/display.h"

namespace host::layer {

extern const adapter_ops headless_adapter;

}  // namespace host::layer
