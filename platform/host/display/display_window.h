// The window adapter, built into the window module.
#pragma once

#include "platform/host/display/display.h"

namespace host::layer {

extern const adapter_ops window_adapter;

}  // namespace host::layer
