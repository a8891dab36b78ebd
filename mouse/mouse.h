// The mouse layer over the DOS mouse driver (interrupt 33h). Screens poll
// mouse_hit in their own loops; there are no events. Button codes: 1 left,
// 2 right, 4 middle (3 is taken as 4).
#pragma once

#include <cstdint>

// Number of buttons, 0 = no mouse. Set once by the entry from mouse_detect;
// every drawing caller tests it before mouse_hide and mouse_show, through
// hide_pointer_if_mouse and show_pointer_if_mouse.
extern std::int16_t mouse_buttons;
// The layer's own copy of the count; mouse_hit, mouse_set_position and
// mouse_wait_release act only while it is non-zero.
extern std::int16_t mouse_found;
// 1 after mouse_show, 0 after mouse_hide has hidden the pointer.
extern std::int16_t pointer_visible;

// Finds the driver (null interrupt vector: no call at all) and resets it,
// which leaves the pointer hidden. Returns the number of buttons or 0.
std::int16_t mouse_detect();
void mouse_show();
void mouse_hide();
// The pointer rule of the drawing callers: hide before drawing and show
// after, each only when mouse_buttons is non-zero.
void hide_pointer_if_mouse();
void show_pointer_if_mouse();
// 1 when the pointer is inside the rectangle (edges included) and the
// button state matches the code; a held button, not a click.
std::int16_t mouse_hit(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom,
                       std::int16_t button);
void mouse_set_position(std::int16_t x, std::int16_t y);
// Returns once the button no longer matches the driver's state word.
void mouse_wait_release(std::int16_t button);

// Called by no screen of the installer.
std::int16_t mouse_x();
std::int16_t mouse_y();
std::int16_t mouse_get_sensitivity();
void mouse_set_sensitivity(std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold);
void mouse_set_range(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
std::int16_t mouse_wait_click_or_key();
