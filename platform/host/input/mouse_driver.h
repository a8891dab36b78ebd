// The mouse device and the pointer behind the DOS mouse driver's functions.
#pragma once

#include <cstdint>

namespace host::layer {

void reset_mouse(bool present);
bool mouse_present();
// The device: the pointer follows it within the driver's range.
void mouse_device_move(int x, int y);
// Bit 0 left, bit 1 right, bit 2 middle; releases are counted.
void mouse_device_buttons(int state);
// How often the program has read the buttons (driver functions 3, 5, 6).
std::uint64_t mouse_reads();
// Whether the release of the buttons `bits` must wait: the device keeps a
// press down until the program has read it and then waited, or polled for
// more than a pass of any screen's loop. The window and the scripted input
// hold such a release, and the mouse events after it, until it may go.
bool mouse_release_waits(int bits);
int mouse_device_button_state();
bool pointer_visible();
int pointer_x();
int pointer_y();

}  // namespace host::layer
