// One-line text entry field on the graphics screen.
#pragma once

#include <cstdint>

constexpr std::int16_t field_upper_case = 2;  // flags bit: typed a-z become A-Z
constexpr int cursor_cell_bytes = 38;         // a saved 8 x 8 cell

// The field's module state, set afresh by every edit_field call and read by
// toggle_field_cursor.
extern std::int16_t insert_mode;                     // 0 overwrite, 1 insert; Ins toggles it
extern std::int16_t cursor_hidden;                   // 1: the cursor cell shows its saved image
extern std::uint8_t cursor_cell[cursor_cell_bytes];  // the cell under the cursor

// Edits buffer (at least length + 1 bytes) in place in length cells at
// (x, y). Returns 0 for Enter, -1 for Esc; either way the buffer holds the
// edited text with trailing blanks removed. Returns with the pointer shown.
std::int16_t edit_field(std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                        std::int16_t back_colour, std::int16_t flags, char* buffer);
// One character in the cell whose left edge is cx, on its background.
void draw_field_char(char c, std::int16_t cx, std::int16_t y, std::int16_t text_colour, std::int16_t back_colour);
// Cells p to the end of the field, from buffer[p] up to its NUL.
void draw_field_from(std::int16_t p, std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                     std::int16_t back_colour, const char* buffer);
// Draws the cursor in the cell whose left edge is cx, or puts the saved cell
// back; leaves the pointer alone.
void toggle_field_cursor(std::int16_t cx, std::int16_t y);
