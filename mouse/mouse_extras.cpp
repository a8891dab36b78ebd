// The layer's operations that no screen of the installer calls: the
// pointer's coordinates, speed and range, and a wait for any click or key.
#include "mouse/driver_call.h"
#include "mouse/mouse.h"
#include "platform/dos.h"

namespace {

using namespace mouse_function;

constexpr std::int16_t sensitivity_cap = 100;

std::uint16_t word(std::int16_t value)
{
    return static_cast<std::uint16_t>(value);
}

}  // namespace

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
