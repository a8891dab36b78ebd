// Entering and leaving graphics mode: the in-memory driver, its
// registration (can a display adapter be opened at all), initgraph and
// closegraph.
#include <string>

#include "platform/host/display/display.h"
#include "platform/host/machine/console.h"
#include "platform/host/screen/framebuffer.h"

namespace gfx {

// A marker only: the adapter behind it is the host's.
const unsigned char egavga_driver[] = "qninst EGA/VGA 640x350x16";

int registerfarbgidriver(const void* driver)
{
    if (driver == nullptr) {
        return -1;
    }
    std::string error;
    if (host::layer::open_adapter(&error)) {
        return 0;
    }
    // Said as the run ends, after the installer's own refusal, which
    // begins by clearing the terminal.
    host::layer::say_at_end("qninst: no display: " + error + " (--headless runs without a window)\n");
    return -1;
}

void initgraph(int* driver, int* mode, const char* /*path*/)
{
    std::string error;
    host::layer::open_adapter(&error);
    if (driver != nullptr) {
        *driver = EGA;
    }
    if (mode != nullptr) {
        *mode = EGAHI;
    }
    host::layer::reset_screen();
    host::layer::graphics.active = true;
    if (host::layer::adapter_open()) {
        host::layer::adapter().enter_graphics();
    }
}

void closegraph()
{
    if (!host::layer::graphics.active) {
        return;
    }
    host::layer::graphics.active = false;
    if (host::layer::adapter_open()) {
        host::layer::adapter().leave_graphics();
    }
}

}  // namespace gfx
