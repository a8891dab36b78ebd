// The labelled buttons' two states the screens show: held and pressed.
#include "install/screen_button.h"

#include "mouse/mouse.h"
#include "ui/bevel.h"

namespace {

constexpr std::int16_t left_button = 1;

}  // namespace

bool button_held(const labelled_button& button)
{
    return mouse_hit(button.left, button.top, button.right, button.bottom, left_button) != 0;
}

void press_button(const labelled_button& button)
{
    hide_pointer_if_mouse();
    draw_bevel(button.left, button.top, button.right, button.bottom, 0);
}
