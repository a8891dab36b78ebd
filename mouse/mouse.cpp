// Finding the mouse driver, the pointer's visibility, and the button tests
// the screens poll: everything the installer asks of interrupt 33h; and the
// operations no screen of the installer calls: the pointer's coordinates,
// speed and range, and a wait for any click or key.
#include "mouse/mouse.h"

#include "platform/dos.h"

std::int16_t mouse_buttons;
std::int16_t mouse_found;
std::int16_t pointer_visible;

namespace {

// Driver functions of interrupt 33h (AX on entry).
namespace mouse_function {
constexpr std::uint16_t reset_driver = 0;
constexpr std::uint16_t show_pointer = 1;
constexpr std::uint16_t hide_pointer = 2;
constexpr std::uint16_t get_position = 3;  // BX buttons, CX x, DX y
constexpr std::uint16_t set_position = 4;
constexpr std::uint16_t get_release_data = 6;
constexpr std::uint16_t set_horizontal_range = 7;
constexpr std::uint16_t set_vertical_range = 8;
constexpr std::uint16_t set_sensitivity = 26;
constexpr std::uint16_t get_sensitivity = 27;  // DX double-speed threshold
}  // namespace mouse_function

using namespace mouse_function;

constexpr std::int16_t sensitivity_cap = 100;

// DOS function 35h (get interrupt vector) for interrupt 33h.
constexpr std::uint16_t get_mouse_vector = 0x3533;

// Button code 3 is served as the middle button.
std::int16_t button_code(std::int16_t button)
{
    return button == 3 ? 4 : button;
}

std::uint16_t word(std::int16_t value)
{
    return static_cast<std::uint16_t>(value);
}

// One call of interrupt 33h with AX = function and BX, CX, DX; returns the
// registers the driver left.
dos::REGS mouse_call(std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0)
{
    dos::REGS in{};
    dos::REGS out{};
    in.x.ax = function;
    in.x.bx = bx;
    in.x.cx = cx;
    in.x.dx = dx;
    dos::int86(0x33, &in, &out);
    return out;
}

// The driver's state word holds bit 0 left, bit 1 right, bit 2 middle. Left
// and right together count as the middle button, as on a two-button mouse;
// every other combination matches no code.
bool state_matches(std::uint16_t state, std::int16_t code)
{
    switch (state) {
    case 1:
        return code == 1;
    case 2:
        return code == 2;
    case 3:
    case 4:
        return code == 4;
    default:
        return false;
    }
}

}  // namespace

std::int16_t mouse_detect()
{
    mouse_found = 0;
    dos::REGS in{};
    dos::REGS out{};
    dos::SREGS segments{};
    in.x.ax = get_mouse_vector;
    dos::intdosx(&in, &out, &segments);
    if (segments.es == 0 && out.x.bx == 0) {
        return 0;
    }
    dos::REGS reset = mouse_call(reset_driver);
    if (reset.x.ax == 0) {
        return 0;
    }
    mouse_found = static_cast<std::int16_t>(reset.x.bx);
    return mouse_found;
}

void mouse_show()
{
    mouse_call(show_pointer);
    pointer_visible = 1;
}

// Only the first of several hides reaches the driver, which counts hides
// against shows: one mouse_show then always brings the pointer back.
void mouse_hide()
{
    if (pointer_visible != 0) {
        mouse_call(hide_pointer);
        pointer_visible = 0;
    }
}

void hide_pointer_if_mouse()
{
    if (mouse_buttons != 0) {
        mouse_hide();
    }
}

void show_pointer_if_mouse()
{
    if (mouse_buttons != 0) {
        mouse_show();
    }
}

std::int16_t mouse_hit(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                       std::int16_t button)
{
    if (mouse_found == 0) {
        return 0;
    }
    std::int16_t code = button_code(button);
    dos::REGS out = mouse_call(get_position);
    auto x = static_cast<std::int16_t>(out.x.cx);
    auto y = static_cast<std::int16_t>(out.x.dx);
    bool inside = left <= x && x <= right && top <= y && y <= bottom;
    return inside && state_matches(out.x.bx, code) ? 1 : 0;
}

void mouse_set_position(std::int16_t x, std::int16_t y)
{
    if (mouse_found != 0) {
        mouse_call(set_position, 0, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
    }
}

// The driver is asked about button - 1 as passed in (0 for the left one),
// before 3 is taken as 4; only the state word it returns is used.
void mouse_wait_release(std::int16_t button)
{
    if (mouse_found == 0) {
        return;
    }
    std::int16_t code = button_code(button);
    auto index = static_cast<std::uint16_t>(button - 1);
    while (state_matches(mouse_call(get_release_data, index).x.ax, code)) {
    }
}

std::int16_t mouse_x()
{
    return static_cast<std::int16_t>(mouse_call(get_position).x.cx);
}

std::int16_t mouse_y()
{
    return static_cast<std::int16_t>(mouse_call(get_position).x.dx);
}

std::int16_t mouse_get_sensitivity()
{
    return static_cast<std::int16_t>(mouse_call(get_sensitivity).x.dx);
}

void mouse_set_sensitivity(std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold)
{
    if (horizontal > sensitivity_cap) {
        horizontal = sensitivity_cap;
    }
    if (vertical > sensitivity_cap) {
        vertical = sensitivity_cap;
    }
    mouse_call(set_sensitivity, word(horizontal), word(vertical), word(threshold));
}

void mouse_set_range(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom)
{
    mouse_call(set_horizontal_range, 0, word(left), word(right));
    mouse_call(set_vertical_range, 0, word(top), word(bottom));
}

// After a click: 1 when the right button was down, 0 when only the left
// was. After a key: its character code, or the second code of an extended
// key.
std::int16_t mouse_wait_click_or_key()
{
    for (;;) {
        std::int16_t left = mouse_hit(0, 0, 639, 349, 1);
        std::int16_t right = mouse_hit(0, 0, 639, 349, 2);
        if (left != 0 || right != 0) {
            return right != 0 ? 1 : 0;
        }
        if (dos::kbhit() != 0) {
            int key = dos::getch();
            if (key == 0) {
                key = dos::getch();
            }
            return static_cast<std::int16_t>(key);
        }
    }
}
