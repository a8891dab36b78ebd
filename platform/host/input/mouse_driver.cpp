// The emulated two-button mouse driver behind interrupt 33h, and DOS
// function 35h, which tells whether it is installed.
#include "platform/host/input/mouse_driver.h"

#include <algorithm>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host/display/display.h"
#include "platform/host/input/input_record.h"
#include "platform/host/input/time_model.h"

namespace host::layer {

namespace {

// Segment:offset the vector of interrupt 33h holds while a driver is present.
constexpr std::uint16_t driver_segment = 0xC800;
constexpr std::uint16_t driver_offset = 0x0010;
constexpr int button_count = 3;  // the driver reports two; the middle one is still tracked

struct button_record {
    int presses, releases;
    int press_x, press_y;
    int release_x, release_y;
};

struct driver_state {
    bool present;
    int show_counter;  // visible at 0, hidden below
    int x, y;
    int min_x, max_x, min_y, max_y;
    int buttons;
    button_record record[button_count];
    int sensitivity[3];  // horizontal, vertical, double-speed threshold
};

driver_state driver;
std::uint64_t reads = 0;

// A press the program has not yet seen held for long enough: the device
// keeps the button down, whatever sends the release (the window, a
// script), so that a click counts however short it is and a recorded one
// replays alike.
struct press_guard {
    bool on;
    int bit;
    bool seen;                   // a read has reported it down since
    std::uint64_t polls, waits;  // polls_made(), waits_made() at that read
};
press_guard guard;

void note_read()
{
    if (guard.on && !guard.seen) {
        guard.seen = true;
        guard.polls = polls_made();
        guard.waits = waits_made();
    }
}

void clamp_pointer()
{
    driver.x = std::clamp(driver.x, driver.min_x, driver.max_x);
    driver.y = std::clamp(driver.y, driver.min_y, driver.max_y);
}

// What function 0 does: pointer hidden in the middle of the whole screen.
void reset_driver()
{
    driver.show_counter = -1;
    driver.min_x = 0;
    driver.max_x = gfx::screen_width - 1;
    driver.min_y = 0;
    driver.max_y = gfx::screen_height - 1;
    driver.x = gfx::screen_width / 2;
    driver.y = gfx::screen_height / 2;
    for (auto& r : driver.record) {
        r = {};
    }
    driver.sensitivity[0] = driver.sensitivity[1] = driver.sensitivity[2] = 50;
}

std::uint16_t word(int value)
{
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

int signed_word(std::uint16_t value)
{
    return static_cast<std::int16_t>(value);
}

void set_range(int* low, int* high, std::uint16_t a, std::uint16_t b)
{
    *low = std::min(signed_word(a), signed_word(b));
    *high = std::max(signed_word(a), signed_word(b));
    clamp_pointer();
}

}  // namespace

void reset_mouse(bool present)
{
    driver = {};
    reads = 0;
    guard = {};
    driver.present = present;
    reset_driver();
}

bool mouse_present()
{
    return driver.present;
}

void mouse_device_move(int x, int y)
{
    record_move(x, y);
    driver.x = x;
    driver.y = y;
    clamp_pointer();
}

void mouse_device_buttons(int state)
{
    record_buttons(driver.buttons, state & 7);
    for (int b = 0; b < button_count; ++b) {
        bool was = driver.buttons & (1 << b);
        bool is = state & (1 << b);
        button_record& r = driver.record[b];
        if (is && !was) {
            if (!guard.on) {
                guard = {true, 1 << b, false, 0, 0};
            }
            ++r.presses;
            r.press_x = driver.x;
            r.press_y = driver.y;
        } else if (was && !is) {
            if (guard.on && guard.bit == 1 << b) {
                guard.on = false;
            }
            ++r.releases;
            r.release_x = driver.x;
            r.release_y = driver.y;
        }
    }
    driver.buttons = state & 7;
}

int mouse_device_button_state()
{
    return driver.buttons;
}

std::uint64_t mouse_reads()
{
    return reads;
}

bool mouse_release_waits(int bits)
{
    if (!guard.on || (bits & guard.bit) == 0 || !driver.present) {
        return false;
    }
    if (guard.seen && held_long_enough(guard.polls, guard.waits)) {
        guard.on = false;
        return false;
    }
    return true;
}

bool pointer_visible()
{
    return driver.present && driver.show_counter == 0;
}

int pointer_x()
{
    return driver.x;
}

int pointer_y()
{
    return driver.y;
}

namespace {

// One driver call; registers as the driver leaves them.
void mouse_interrupt(dos::WORDREGS* r)
{
    switch (r->ax) {
    case 0:
        reset_driver();
        r->ax = 0xFFFF;
        r->bx = 2;
        break;
    case 1:
        if (driver.show_counter < 0) {
            ++driver.show_counter;
        }
        break;
    case 2:
        --driver.show_counter;
        break;
    case 3:
        poll(wait_kind::mouse);
        ++reads;
        note_read();
        r->bx = word(driver.buttons);
        r->cx = word(driver.x);
        r->dx = word(driver.y);
        break;
    case 4:
        mouse_device_move(signed_word(r->cx), signed_word(r->dx));
        if (adapter_open()) {
            adapter().warp_pointer(driver.x, driver.y);
        }
        break;
    case 5:
    case 6: {
        bool press = r->ax == 5;
        poll(wait_kind::mouse);
        ++reads;
        note_read();
        int index = r->bx;
        r->ax = word(driver.buttons);
        if (index < 0 || index >= button_count) {
            r->bx = r->cx = r->dx = 0;
            break;
        }
        button_record& rec = driver.record[index];
        r->bx = word(press ? rec.presses : rec.releases);
        r->cx = word(press ? rec.press_x : rec.release_x);
        r->dx = word(press ? rec.press_y : rec.release_y);
        (press ? rec.presses : rec.releases) = 0;
        break;
    }
    case 7:
        set_range(&driver.min_x, &driver.max_x, r->cx, r->dx);
        break;
    case 8:
        set_range(&driver.min_y, &driver.max_y, r->cx, r->dx);
        break;
    case 26:
        driver.sensitivity[0] = r->bx;
        driver.sensitivity[1] = r->cx;
        driver.sensitivity[2] = r->dx;
        break;
    case 27:
        r->bx = word(driver.sensitivity[0]);
        r->cx = word(driver.sensitivity[1]);
        r->dx = word(driver.sensitivity[2]);
        break;
    default:
        break;
    }
}

}  // namespace

}  // namespace host::layer

namespace dos {

int int86(int number, REGS* in, REGS* out)
{
    REGS r = *in;
    if (number == 0x33 && host::layer::mouse_present()) {
        host::layer::mouse_interrupt(&r.x);
    }
    *out = r;
    return out->x.ax;
}

int intdosx(REGS* in, REGS* out, SREGS* segments)
{
    REGS r = *in;
    if (r.h.ah == 0x35) {
        bool mouse_vector = r.h.al == 0x33 && host::layer::mouse_present();
        segments->es = mouse_vector ? host::layer::driver_segment : 0;
        r.x.bx = mouse_vector ? host::layer::driver_offset : 0;
    }
    *out = r;
    return out->x.ax;
}

}  // namespace dos

namespace host {

void set_mouse_present(bool present)
{
    layer::reset_mouse(present);
}

bool pointer_shown()
{
    return layer::pointer_visible();
}

int pointer_x()
{
    return layer::pointer_x();
}

int pointer_y()
{
    return layer::pointer_y();
}

}  // namespace host
