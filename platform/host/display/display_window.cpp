// The window adapter: the screen in a real window, scaled by a whole factor
// and optionally stretched to the 4:3 shape of an EGA monitor, with the
// mouse pointer drawn over it; keys and the mouse come from the window.
// The window may be resized or made full screen (Alt+Enter, F11): the
// picture then fills as much of it as its shape allows, between black bars.
#include "platform/host/display/display_window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/host/display/display.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/mouse_driver.h"
#include "platform/host/input/script.h"
#include "platform/host/input/time_model.h"
#include "platform/host/input/wakeup.h"
#include "platform/host/machine/console.h"
#include "platform/host/screen/framebuffer.h"

namespace host::layer {

namespace {

constexpr int width = gfx::screen_width;
constexpr int height = gfx::screen_height;
constexpr int corrected_height = 480;  // 640 x 350 shown at 4:3

// The pointer: X outline, o face, blanks show the screen; hot spot top left.
constexpr const char* pointer_shape[] = {
    "X          ", "XX         ", "XoX        ", "XooX       ", "XoooX      ", "XooooX     ",
    "XoooooX    ", "XooooooX   ", "XoooooooX  ", "XooooooooX ", "XoooooXXXXX", "XooXooX    ",
    "XoX XooX   ", "XX  XooX   ", "X    XooX  ", "     XooX  ", "      XX   ",
};

struct window_state {
    SDL_Window* window;
    SDL_Surface* canvas;  // the picture, ARGB, picture size
    // The window's size as opened: the picture's shape.
    int shape_width, shape_height;
    // Where the picture lies in the window; black bars around it.
    int picture_x, picture_y, picture_width, picture_height;
    bool graphics;
    bool needs_present;
    std::uint32_t last_present;
    std::uint32_t refresh_ms;
    bool pointer_was_visible;
    int pointer_was_x, pointer_was_y;
    std::uint64_t last_pump;  // performance counter
    bool text_mode;           // the closing text screen: no pointer
};

window_state w;

// The release of a press the program has not yet seen for long enough
// (mouse_release_waits), and the mouse events after it.
std::deque<SDL_Event> deferred;

// An interrupt from a signal handler becomes a window event, which ends a
// blocked wait at once; sent by the keeper thread, once.
std::uint32_t wake_event = static_cast<std::uint32_t>(-1);
std::atomic<bool> relayed{false};

void relay_interrupt()
{
    if (relayed.exchange(true)) {
        return;
    }
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
}
// What the window shows, in palette indices with the pointer drawn in:
// the frame being made, and the one last shown. Only the rectangle in which
// they differ is scaled and sent, so a blinking cursor costs a few cells.
std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height);
std::vector<std::uint8_t> shown_frame(static_cast<std::size_t>(width) * height);

// The window's height at a scale. With aspect correction every screen row
// takes the same whole number of window rows, the nearest to the 4:3 height
// (at scale 2, 3 rows: 1050 for 960), so that the rows of a character stay
// alike; at scale 1 that would be no correction at all, and the 480 rows
// there are mapped unevenly instead.
int window_rows(int scale)
{
    if (!window_aspect()) {
        return height * scale;
    }
    const int rows_per_row = (2 * corrected_height * scale + height) / (2 * height);
    return rows_per_row <= scale ? corrected_height * scale : height * rows_per_row;
}

int fitting_scale()
{
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        return 1;
    }
    int scale = 1;
    while (width * (scale + 1) <= usable.w && window_rows(scale + 1) <= usable.h) {
        ++scale;
    }
    return scale;
}

bool set_and_not_empty(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The display library's probes write their own complaints to standard
// error (a wayland probe without XDG_RUNTIME_DIR, for one); the reason
// line says what matters, so standard error goes nowhere while they run.
bool init_video_quietly()
{
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
    }
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (saved >= 0 && nowhere >= 0) {
        ::dup2(saved, STDERR_FILENO);
    }
    if (nowhere >= 0) {
        ::close(nowhere);
    }
    if (saved >= 0) {
        ::close(saved);
    }
    return started;
}

// The X library's own answer to a protocol error is to end the process
// with code 1, whatever the program was doing. The errors that come at all
// are about a window going away while the display library still sends to
// it (a wake-up racing the window's close, reported as the library closes
// its connections), which is no failure of the run: it must not turn a
// finished installation into exit code 1. So the X library gets a handler
// that lets them pass, before the display library starts: it keeps the
// handler it finds and puts it back as it quits, so ours stays in force to
// the end. (The handler's prototype takes a Display* and an XErrorEvent*.)
int ignore_x_error(void*, void*)
{
    return 0;
}

void let_x_errors_pass()
{
    // Stays loaded: the display library uses it, and the handler is ours.
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr) {
        return;
    }
    using handler = int (*)(void*, void*);
    using setter = handler (*)(handler);
    if (void* set = ::dlsym(x11, "XSetErrorHandler"); set != nullptr) {
        reinterpret_cast<setter>(set)(ignore_x_error);
    }
}

// Without a display SDL would fall back to drivers that show nothing, or
// to the console's; only the drivers of the displays named are tried (x11
// for DISPLAY, wayland for WAYLAND_DISPLAY), unless a driver is asked for
// by name (SDL_VIDEODRIVER). A display that cannot be opened is named.
bool display_reachable(std::string* error)
{
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    std::string tried;
    if (requested == nullptr || *requested == '\0') {
        const bool x11 = set_and_not_empty("DISPLAY");
        const bool wayland = set_and_not_empty("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            *error = "DISPLAY is not set";
            return false;
        }
        std::string drivers;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i);
            if ((name == "x11" && x11) || (name == "wayland" && wayland)) {
                drivers += (drivers.empty() ? "" : ",") + name;
            }
        }
        if (x11) {
            tried = std::getenv("DISPLAY");
        }
        if (wayland) {
            tried += (tried.empty() ? "" : " or ") + std::string(std::getenv("WAYLAND_DISPLAY"));
        }
        if (drivers.empty()) {
            *error = "cannot open " + tried + ": the display library has no driver for it";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    const char* driver_hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver_hint == nullptr || std::string(driver_hint).find("x11") != std::string::npos) {
        let_x_errors_pass();
    }
    if (!init_video_quietly()) {
        *error = tried.empty() ? std::string("SDL_VIDEODRIVER=") + requested + ": " + SDL_GetError()
                               : "cannot open " + tried;
        SDL_Quit();
        return false;
    }
    return true;
}

constexpr const char* window_title = "Quintrel 3.01 installation";
constexpr const char* text_window_title = "Quintrel 3.01 installation - a key or a click closes this window";

bool open_window(std::string* error)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's own framebuffer: a changed part costs only its pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!display_reachable(error)) {
        return false;
    }
    w = {};
    const int fitting = fitting_scale();
    int scale = window_scale() > 0 ? window_scale() : fitting;
    if (scale > fitting) {
        // A window larger than the desktop would open partly off screen.
        std::fprintf(stderr, "qninst: --scale %d does not fit the desktop: scale %d\n", scale, fitting);
        scale = fitting;
    }
    w.window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                                window_rows(scale), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    w.shape_width = w.picture_width = width * scale;
    w.shape_height = w.picture_height = window_rows(scale);
    if (w.window != nullptr) {
        SDL_SetWindowMinimumSize(w.window, width / 2, height / 2);
        w.canvas = SDL_CreateRGBSurfaceWithFormat(0, w.picture_width, w.picture_height, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    if (w.canvas == nullptr || SDL_GetWindowSurface(w.window) == nullptr) {
        *error = SDL_GetError();
        if (w.canvas != nullptr) {
            SDL_FreeSurface(w.canvas);
        }
        if (w.window != nullptr) {
            SDL_DestroyWindow(w.window);
        }
        SDL_Quit();
        w = {};
        return false;
    }
    deferred.clear();
    wake_event = SDL_RegisterEvents(1);
    relayed = false;
    start_keeper(relay_interrupt);
    SDL_DisplayMode mode;
    int rate = SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
    w.refresh_ms = static_cast<std::uint32_t>(1000 / rate);
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void enter_graphics()
{
    SDL_ShowWindow(w.window);
    SDL_RaiseWindow(w.window);
    w.graphics = true;
    w.needs_present = true;
}

void leave_graphics()
{
    w.graphics = false;
    SDL_HideWindow(w.window);
}

// getch codes of the keys that type no character.
int key_code(const SDL_Keysym& key)
{
    static const struct {
        SDL_Keycode sym;
        int code;
    } table[] = {
        {SDLK_RETURN, 13},
        {SDLK_KP_ENTER, 13},
        {SDLK_ESCAPE, 27},
        {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},
        {SDLK_HOME, extended | 71},
        {SDLK_UP, extended | 72},
        {SDLK_PAGEUP, extended | 73},
        {SDLK_LEFT, extended | 75},
        {SDLK_RIGHT, extended | 77},
        {SDLK_END, extended | 79},
        {SDLK_DOWN, extended | 80},
        {SDLK_PAGEDOWN, extended | 81},
        {SDLK_INSERT, extended | 82},
        {SDLK_DELETE, extended | 83},
        {SDLK_F12, extended | 134},
    };
    for (const auto& entry : table) {
        if (entry.sym == key.sym) {
            return entry.code;
        }
    }
    if (key.sym >= SDLK_F1 && key.sym <= SDLK_F10) {
        return extended | (59 + (key.sym - SDLK_F1));
    }
    bool numlock = (key.mod & KMOD_NUM) != 0;
    static const struct {
        SDL_Keycode sym;
        int scan;
    } keypad[] = {{SDLK_KP_7, 71}, {SDLK_KP_8, 72}, {SDLK_KP_9, 73}, {SDLK_KP_4, 75}, {SDLK_KP_6, 77},
                  {SDLK_KP_1, 79}, {SDLK_KP_2, 80}, {SDLK_KP_3, 81}, {SDLK_KP_0, 82}, {SDLK_KP_PERIOD, 83}};
    for (const auto& entry : keypad) {
        if (!numlock && entry.sym == key.sym) {
            return extended | entry.scan;
        }
    }
    bool control = (key.mod & KMOD_CTRL) != 0;
    if (control && key.sym >= SDLK_a && key.sym <= SDLK_z) {
        return 1 + (key.sym - SDLK_a);
    }
    return -1;
}

// Typed characters are characters, never key names: "{" types a brace.
// A character outside the PC character set types nothing.
void typed_text(const char* utf8)
{
    const std::string text(utf8);
    for (std::size_t at = 0; at < text.size();) {
        const long code_point = next_code_point(text, &at);
        if (code_point < 0) {
            ++at;  // a malformed sequence: skip its first byte
            continue;
        }
        const int code = cp437_from_unicode(static_cast<std::uint32_t>(code_point));
        if (code >= 32) {
            push_key(code);
        }
    }
}

int button_bit(std::uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    case SDL_BUTTON_MIDDLE:
        return 4;
    default:
        return 0;
    }
}

// Window coordinates to the screen pixel shown there; over a bar, the
// nearest edge of the picture.
void pointer_to(int x, int y)
{
    mouse_device_move(std::clamp((x - w.picture_x) * width / w.picture_width, 0, width - 1),
                      std::clamp((y - w.picture_y) * height / w.picture_height, 0, height - 1));
}

// The largest picture of the window's shape that the window holds, in its
// middle; the canvas follows its size.
void fit_picture()
{
    int window_width = 0, window_height = 0;
    SDL_GetWindowSize(w.window, &window_width, &window_height);
    if (window_width <= 0 || window_height <= 0) {
        return;
    }
    int picture_width = window_width;
    int picture_height = static_cast<int>(static_cast<long long>(window_width) * w.shape_height / w.shape_width);
    if (picture_height > window_height) {
        picture_height = window_height;
        picture_width = static_cast<int>(static_cast<long long>(window_height) * w.shape_width / w.shape_height);
    }
    picture_width = std::max(picture_width, 1);
    picture_height = std::max(picture_height, 1);
    if (picture_width != w.picture_width || picture_height != w.picture_height) {
        SDL_Surface* canvas =
            SDL_CreateRGBSurfaceWithFormat(0, picture_width, picture_height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (canvas == nullptr) {
            return;  // the picture stays as it was, cut by the window
        }
        SDL_FreeSurface(w.canvas);
        w.canvas = canvas;
        w.picture_width = picture_width;
        w.picture_height = picture_height;
    }
    w.picture_x = (window_width - picture_width) / 2;
    w.picture_y = (window_height - picture_height) / 2;
}

void toggle_full_screen()
{
    const bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    fit_picture();
    w.needs_present = true;
}

// Alt+Enter and F11 are the window's own, as in DOS emulators; the
// program never sees them.
bool full_screen_key(const SDL_Keysym& key)
{
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    return key.sym == SDLK_F11 || (enter && (key.mod & KMOD_ALT) != 0);
}

// One of the window's own events: a new size fits the picture anew, and
// anything may have uncovered the window, which is then drawn whole.
void take_window_event(const SDL_WindowEvent& e)
{
    if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.event == SDL_WINDOWEVENT_RESIZED) {
        fit_picture();
    }
    w.needs_present = true;
}

// One window event into keys, pointer moves, buttons or an interrupt.
void take_event(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        request_interrupt();
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            request_interrupt();
        }
        take_window_event(e.window);
        break;
    case SDL_KEYDOWN: {
        bool control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        if (full_screen_key(e.key.keysym)) {
            if (e.key.repeat == 0) {  // a held key switches once
                toggle_full_screen();
            }
        } else if (control && e.key.keysym.sym == SDLK_c) {
            request_interrupt();
        } else if (int code = key_code(e.key.keysym); code >= 0) {
            push_key(code);
        }
        break;
    }
    case SDL_TEXTINPUT:
        typed_text(e.text.text);
        break;
    case SDL_MOUSEMOTION:
        pointer_to(e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        pointer_to(e.button.x, e.button.y);
        int bit = button_bit(e.button.button);
        int state = mouse_device_button_state();
        mouse_device_buttons(e.type == SDL_MOUSEBUTTONDOWN ? state | bit : state & ~bit);
        break;
    }
    default:
        break;
    }
}

bool is_mouse_event(const SDL_Event& e)
{
    return e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
           e.type == SDL_MOUSEWHEEL;
}

bool held_back(const SDL_Event& e)
{
    return e.type == SDL_MOUSEBUTTONUP && mouse_release_waits(button_bit(e.button.button));
}

// One event from the window: a release of a press the program has not yet
// seen waits, and the mouse events after it with it; keys and the window's
// own events never wait.
void offer(const SDL_Event& e)
{
    if (is_mouse_event(e) && (!deferred.empty() || held_back(e))) {
        if (e.type == SDL_MOUSEMOTION && !deferred.empty() && deferred.back().type == SDL_MOUSEMOTION) {
            deferred.back() = e;  // only where the pointer ended up counts
        } else {
            deferred.push_back(e);
        }
        return;
    }
    take_event(e);
}

bool pump_window()
{
    bool fresh = false;
    while (!deferred.empty() && !held_back(deferred.front())) {
        take_event(deferred.front());
        deferred.pop_front();
        fresh = true;
    }
    // Asking the window system costs calls into the kernel; the many polls
    // of one pass of a screen's loop come within a millisecond and share
    // one. A blocked wait takes its events in itself.
    const std::uint64_t now = SDL_GetPerformanceCounter();
    if (now - w.last_pump >= SDL_GetPerformanceFrequency() / 1000) {
        w.last_pump = now;
        SDL_PumpEvents();
    }
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        fresh = true;
        offer(e);
    }
    return fresh;
}

void draw_pointer(int x0, int y0)
{
    constexpr std::uint8_t black = 0, white = 15;
    for (int row = 0; row < static_cast<int>(std::size(pointer_shape)); ++row) {
        for (int column = 0; pointer_shape[row][column] != '\0'; ++column) {
            char c = pointer_shape[row][column];
            int x = x0 + column, y = y0 + row;
            if (c == ' ' || !on_screen(x, y)) {
                continue;
            }
            frame[static_cast<std::size_t>(y) * width + x] = c == 'X' ? black : white;
        }
    }
}

// Something is drawn, or the pointer moved, since the last present.
bool present_wanted()
{
    if (!w.graphics) {
        return false;
    }
    bool visible = pointer_visible();
    bool pointer_moved = visible != w.pointer_was_visible ||
                         (visible && (pointer_x() != w.pointer_was_x || pointer_y() != w.pointer_was_y));
    return screen_changed || w.needs_present || pointer_moved;
}

// Scales screen rows top..bottom, columns left..right of the frame into the
// canvas (each picture pixel shows the screen pixel under its centre) and
// sends that part of the window; with `whole`, the bars and all.
void show_part(int left, int top, int right, int bottom, bool whole)
{
    const int pw = w.picture_width, ph = w.picture_height;
    const int x0 = left * pw / width, x1 = std::min(pw, ((right + 1) * pw + width - 1) / width);
    const int y0 = top * ph / height, y1 = std::min(ph, ((bottom + 1) * ph + height - 1) / height);
    auto* canvas = static_cast<std::uint8_t*>(w.canvas->pixels);
    for (int py = y0; py < y1; ++py) {
        const int sy = std::min(height - 1, (2 * py + 1) * height / (2 * ph));
        auto* row = reinterpret_cast<std::uint32_t*>(canvas + static_cast<std::size_t>(py) * w.canvas->pitch);
        for (int px = x0; px < x1; ++px) {
            const int sx = std::min(width - 1, (2 * px + 1) * width / (2 * pw));
            const rgb& c = ega_palette[frame[static_cast<std::size_t>(sy) * width + sx] & 15];
            row[px] = 0xFF000000u | c.r << 16 | c.g << 8 | c.b;
        }
    }
    SDL_Rect part{x0, y0, x1 - x0, y1 - y0};
    SDL_Surface* surface = SDL_GetWindowSurface(w.window);
    if (surface == nullptr || part.w <= 0 || part.h <= 0) {
        return;
    }
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    SDL_Rect target{w.picture_x + x0, w.picture_y + y0, part.w, part.h};
    SDL_BlitSurface(w.canvas, &part, surface, &target);
    if (whole) {
        SDL_UpdateWindowSurface(w.window);
    } else {
        SDL_UpdateWindowSurfaceRects(w.window, &target, 1);
    }
}

void present_window()
{
    if (!present_wanted()) {
        return;
    }
    bool visible = pointer_visible() && !w.text_mode;
    std::uint32_t now = SDL_GetTicks();
    if (now - w.last_present < w.refresh_ms) {
        return;
    }
    std::copy(&screen[0][0], &screen[0][0] + frame.size(), frame.begin());
    if (visible) {
        draw_pointer(pointer_x(), pointer_y());
    }
    if (w.needs_present) {
        show_part(0, 0, width - 1, height - 1, true);
    } else {
        int left = width, right = -1, top = height, bottom = -1;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* a = &frame[static_cast<std::size_t>(y) * width];
            const std::uint8_t* b = &shown_frame[static_cast<std::size_t>(y) * width];
            if (std::equal(a, a + width, b)) {
                continue;
            }
            top = std::min(top, y);
            bottom = y;
            int l = 0, r = width - 1;
            while (a[l] == b[l]) {
                ++l;
            }
            while (a[r] == b[r]) {
                --r;
            }
            left = std::min(left, l);
            right = std::max(right, r);
        }
        if (bottom >= 0) {
            show_part(left, top, right, bottom, false);
        }
    }
    // The next frame is made whole from the screen: the old one's memory
    // serves, without a copy.
    shown_frame.swap(frame);
    screen_changed = false;
    w.needs_present = false;
    w.last_present = now;
    w.pointer_was_visible = visible;
    w.pointer_was_x = pointer_x();
    w.pointer_was_y = pointer_y();
}

void warp_window_pointer(int x, int y)
{
    // Window coordinates that map back onto the same screen pixel: the
    // middle of the picture's rows and columns that show it.
    auto middle = [](int at, int picture_size, int screen_size) {
        const int first = (at * picture_size + screen_size - 1) / screen_size;
        const int end = ((at + 1) * picture_size + screen_size - 1) / screen_size;
        return (first + end - 1) / 2;
    };
    SDL_WarpMouseInWindow(w.window, w.picture_x + middle(x, w.picture_width, width),
                          w.picture_y + middle(y, w.picture_height, height));
}

void block_window(std::uint64_t ms)
{
    if (present_wanted()) {
        const std::uint32_t since = SDL_GetTicks() - w.last_present;
        ms = std::min<std::uint64_t>(ms, since >= w.refresh_ms ? 0 : w.refresh_ms - since);
    }
    if (ms == 0) {
        return;
    }
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<std::uint64_t>(ms, 1u << 30)));
}

// 80 x 25 in light grey on black, in the EGA text mode's 8 x 14 glyphs.
void show_text_window(const std::uint8_t cells[text_rows][text_columns])
{
    draw_text_screen(cells);
    SDL_SetWindowTitle(w.window, text_window_title);
    SDL_ShowWindow(w.window);
    SDL_RaiseWindow(w.window);
    w.graphics = true;
    w.needs_present = true;
    w.pointer_was_visible = false;
    w.last_present = SDL_GetTicks() - w.refresh_ms;
    w.text_mode = true;  // no pointer over the text
    present_window();
    for (;;) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(idle_wake_ms)) == 0) {
            if (interrupt_requested()) {
                return;
            }
            continue;
        }
        const bool close = e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE);
        // A modifier alone is no key here: Alt goes down before the Enter
        // of Alt+Enter.
        const bool key = e.type == SDL_KEYDOWN &&
                         (e.key.keysym.scancode < SDL_SCANCODE_LCTRL || e.key.keysym.scancode > SDL_SCANCODE_RGUI);
        if (key && full_screen_key(e.key.keysym)) {
            if (e.key.repeat == 0) {
                toggle_full_screen();
            }
        } else if (close || key || e.type == SDL_MOUSEBUTTONDOWN || e.type == wake_event) {
            return;
        } else if (e.type == SDL_WINDOWEVENT) {
            take_window_event(e.window);
        }
        if (w.needs_present) {
            w.last_present = SDL_GetTicks() - w.refresh_ms;
            present_window();
        }
    }
}

void close_window()
{
    stop_keeper();
    SDL_FreeSurface(w.canvas);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    w = {};
}

}  // namespace

const adapter_ops window_adapter = {open_window,         enter_graphics, leave_graphics,   pump_window, present_window,
                                    warp_window_pointer, block_window,   show_text_window, close_window};

}  // namespace host::layer
