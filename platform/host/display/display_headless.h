// The headless adapter: the screen lives only in the framebuffer and in
// screenshots; input comes from scripts alone.
#pragma once

#include "platform/host/display/display.h"

namespace host::layer {

extern const adapter_ops headless_adapter;

}  // namespace host::layer
