// Which display adapter the machine has, its window options, and whether it
// is open.
#include "platform/host.h"
#include "platform/host/layer.h"

namespace host {

namespace {

adapter chosen = adapter::headless;
int scale_option = 0;
bool aspect_option = true;
bool opened = false;

}  // namespace

void use_adapter(adapter kind)
{
    // Must come before the assignment: close_adapter finds the adapter through chosen, so
    // afterwards it would close the new one instead.
    layer::close_adapter();
    chosen = kind;
    layer::reset_clock(kind == adapter::headless);
}

void set_window_options(int scale, bool aspect_correction)
{
    // A negative scale, say -2, becomes 0: fit the desktop.
    scale_option = scale < 0 ? 0 : scale;
    aspect_option = aspect_correction;
}

namespace layer {

const adapter_ops& adapter()
{
    return chosen == host::adapter::window ? window_adapter : headless_adapter;
}

int window_scale()
{
    return scale_option;
}

bool window_aspect()
{
    return aspect_option;
}

bool open_adapter(std::string* error)
{
    // A failed open leaves opened false, so the next call tries again; after a success, error
    // stays untouched.
    if (!opened) opened = adapter().open(error);
    return opened;
}

bool adapter_open()
{
    return opened;
}

void close_adapter()
{
    // Only an adapter that opened is closed, so a repeated call does nothing.
    if (opened) adapter().close();
    opened = false;
}

}  // namespace layer
}  // namespace host
