// Pieces of the mouse layer shared between its files.
#pragma once

#include <cstdint>

#include "platform/dos.h"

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

// One call of interrupt 33h with AX = function and BX, CX, DX; returns the
// registers the driver left.
dos::REGS mouse_call(std::uint16_t function, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0);
// Whether the driver's button state word matches a button code (1 left,
// 2 right, 4 middle, after 3 was taken as 4).
bool state_matches(std::uint16_t state, std::int16_t code);
