// Text and pointer helpers shared by the installer's screens.
#pragma once

#include <cstdint>

// Moves to (x, y) and writes text in colour; leaves the drawing colour
// changed and the current position just right of the text.
void text_at(std::int16_t x, std::int16_t y, std::int16_t colour, const char* text);
// Writes text in colour where the previous text ended.
void text_next(std::int16_t colour, const char* text);
// A progress row at (50, y): lead in black, name in blue, " ... " in
// black. Returns the x where the row's outcome ("Done.", "Error") goes.
std::int16_t progress_row(std::int16_t y, const char* lead, const char* name);
// A button label: its first letter, the button's key, in red, then the
// rest in black.
void key_label(std::int16_t x, std::int16_t y, const char* label);

// The pointer rule: hide before drawing and show after, each only when
// there is a mouse.
void hide_pointer_if_mouse();
void show_pointer_if_mouse();
