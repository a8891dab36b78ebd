// The File and Total progress bars of the copy and extraction screens.
#pragma once

#include <cstdint>

struct progress_bar {
    std::int16_t frame_left, frame_top, frame_right, frame_bottom;
    std::int16_t label_x;
    const char* label;
};

// Red frames; the inside runs from column 141 to 544 and from one row
// below the frame's top to one row above its bottom.
constexpr progress_bar file_bar = {140, 250, 545, 260, 100, "File"};
constexpr progress_bar total_bar = {140, 265, 545, 275, 92, "Total"};
constexpr std::int16_t bar_left = 141;
constexpr std::int16_t bar_span = 403;  // from the first inside column to the last
constexpr std::int16_t bar_right = bar_left + bar_span;

// The red frame. Leaves the colour changed.
void draw_bar_frame(const progress_bar& bar);
// The black label left of the frame. Leaves the colour changed.
void draw_bar_label(const progress_bar& bar);
// Fills the inside from its left end to column right, solid in colour.
// Leaves the fill style changed.
void fill_bar(const progress_bar& bar, std::int16_t right, std::int16_t colour);
