// The entry of the window module: the program, having loaded it, asks it
// for the window adapter's operations by this unmangled name.
#include "platform/host/display/display_window_module.h"

#include "platform/host/display/display.h"
#include "platform/host/display/display_window.h"

extern "C" const host::layer::adapter_ops* qninst_window_adapter()
{
    return &host::layer::window_adapter;
}
