// The entry of the window module: the program, having loaded it, asks it
// for the window adapter's operations by this unmangled name.
#include "platform/host/layer.h"

extern "C" const host::layer::adapter_ops* qninst_window_adapter()
{
    return &host::layer::window_adapter;
}
