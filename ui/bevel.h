// Bevels and buttons. Neither touches the mouse pointer: callers hide it
// first when mouse_buttons is non-zero. Both leave the drawing colour and
// fill style changed.
#pragma once

#include <cstdint>

// Ten one-pixel lines: white over dark grey when raised, swapped when not.
// Pixels inside the edges and (right - 2, top + 2) are never touched.
void draw_bevel(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t raised);
// A light-grey button face with a raised bevel. Types 0..4 are 20x16,
// 44x16, 70x22, 54x18 and 36x16 (width x height; the button covers
// left..left+width, top..top+height). Other types draw nothing.
void draw_button(std::int16_t left, std::int16_t top, std::int16_t type);
