// Which display adapter the machine has, its window options, and whether it
// is open. The window adapter lives in a module loaded at its first open,
// so that a run without a window never loads the window system.
#include "platform/host/display/display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/host.h"
#include "platform/host/display/display_headless.h"
#include "platform/host/display/display_window_module.h"
#include "platform/host/input/time_model.h"

namespace host {

namespace {

adapter chosen = adapter::headless;
const host::layer::adapter_ops* test_window = nullptr;  // in place of the chosen one
int scale_option = 0;
bool aspect_option = true;
bool opened = false;

// ---- The window module. ----

const host::layer::adapter_ops* loaded_window = nullptr;

std::string program_folder()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return "";
    }
    std::string folder(path, static_cast<std::size_t>(length));
    return folder.substr(0, folder.rfind('/') + 1);
}

// Loads the module, next to the program (the build tree) or where it is
// installed, once; false with the reason.
bool load_window(std::string* error)
{
    if (loaded_window != nullptr) {
        return true;
    }
    const std::string folder = program_folder();
    void* module = nullptr;
    std::string reason;
    for (const std::string& path :
         {folder + QNINST_WINDOW_MODULE, folder + QNINST_BIN_TO_MODULE_DIR "/" QNINST_WINDOW_MODULE}) {
        module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module != nullptr) {
            break;
        }
        if (reason.empty() || ::access(path.c_str(), F_OK) == 0) {
            reason = ::dlerror();
        }
    }
    if (module == nullptr) {
        *error = "cannot load the window module: " + reason;
        return false;
    }
    using entry = decltype(&qninst_window_adapter);
    const auto find = reinterpret_cast<entry>(::dlsym(module, "qninst_window_adapter"));
    if (find == nullptr) {
        *error = "not a window module: " + folder + QNINST_WINDOW_MODULE;
        ::dlclose(module);
        return false;
    }
    loaded_window = find();
    return true;
}

bool set_and_not_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// A window needs a display, or a video driver asked for by name: without
// either the module is not even loaded.
bool window_open(std::string* error)
{
    if (!set_and_not_empty("SDL_VIDEODRIVER") && !set_and_not_empty("DISPLAY") &&
        !set_and_not_empty("WAYLAND_DISPLAY")) {
        *error = "DISPLAY is not set";
        return false;
    }
    return load_window(error) && loaded_window->open(error);
}

// The other operations run only while the window is open, so the module is
// there.
void window_enter_graphics()
{
    loaded_window->enter_graphics();
}
void window_leave_graphics()
{
    loaded_window->leave_graphics();
}
bool window_pump()
{
    return loaded_window->pump();
}
void window_present()
{
    loaded_window->present();
}
void window_warp_pointer(int x, int y)
{
    loaded_window->warp_pointer(x, y);
}
void window_block(std::uint64_t ms)
{
    loaded_window->block(ms);
}
void window_show_text(const std::uint8_t cells[host::layer::text_rows][host::layer::text_columns])
{
    loaded_window->show_text(cells);
}
void window_close()
{
    loaded_window->close();
}

const host::layer::adapter_ops window_module_adapter = {
    window_open,         window_enter_graphics, window_leave_graphics, window_pump,  window_present,
    window_warp_pointer, window_block,          window_show_text,      window_close,
};

}  // namespace

void use_adapter(adapter kind)
{
    layer::close_adapter();
    chosen = kind;
    test_window = nullptr;
    layer::reset_clock(kind == adapter::headless);
}

void set_window_options(int scale, bool aspect_correction)
{
    scale_option = scale < 0 ? 0 : scale;
    aspect_option = aspect_correction;
}

namespace layer {

const adapter_ops& adapter()
{
    if (test_window != nullptr) {
        return *test_window;
    }
    return chosen == host::adapter::window ? window_module_adapter : headless_adapter;
}

void use_test_window(const adapter_ops* ops)
{
    close_adapter();
    test_window = ops;
    reset_clock(ops == nullptr && chosen == host::adapter::headless);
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
    if (!opened) {
        opened = adapter().open(error);
    }
    return opened;
}

bool adapter_open()
{
    return opened;
}

void close_adapter()
{
    if (opened) {
        adapter().close();
    }
    opened = false;
}

}  // namespace layer
}  // namespace host
