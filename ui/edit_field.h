// One-line text entry field on the graphics screen.
#pragma once

#include <cstdint>

constexpr std::int16_t field_upper_case = 2;  // flags bit: typed a-z become A-Z

// Edits buffer (at least length + 1 bytes) in place in length cells at
// (x, y). Returns 0 for Enter, -1 for Esc; either way the buffer holds the
// edited text with trailing blanks removed. Returns with the pointer shown.
std::int16_t edit_field(std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                        std::int16_t back_colour, std::int16_t flags, char* buffer);
void draw_field_char(char c, std::int16_t cx, std::int16_t y, std::int16_t text_colour, std::int16_t back_colour);
void draw_field_from(std::int16_t p, std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                     std::int16_t back_colour, const char* buffer);
void toggle_field_cursor(std::int16_t cx, std::int16_t y);
