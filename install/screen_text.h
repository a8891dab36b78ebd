// Text and the records of placed texts and labelled buttons shared by the
// installer's screens.
#pragma once

#include <cstdint>

// A text at its place on a screen.
struct placed_text {
    std::int16_t x, y;
    const char* text;
};

// A button of a screen: its rectangle, where its label starts, and the
// label, whose first letter is the button's key.
struct labelled_button {
    std::int16_t left, top, right, bottom;
    std::int16_t label_x, label_y;
    const char* label;
};
// The draw_button type of the labelled buttons: 70 x 22.
constexpr std::int16_t labelled_button_type = 2;

// A rectangle of a screen, edges included.
struct screen_area {
    std::int16_t left, top, right, bottom;
};
// The sunken tray that holds the buttons of the source and target dialog,
// the AUTOEXEC.BAT offer and the changes to make by hand.
constexpr screen_area button_tray = {80, 220, 560, 284};

// Moves to (x, y) and writes text in colour; leaves the drawing colour
// changed and the current position just right of the text.
void text_at(std::int16_t x, std::int16_t y, std::int16_t colour, const char* text);
// Writes text in colour where the previous text ended.
void text_next(std::int16_t colour, const char* text);
// The y of the progress row numbered k from the top (0 first): 60 + 15 k.
std::int16_t progress_row_y(int k);
// A progress row at (50, y): lead in black, name in blue, " ... " in
// black. Returns the x where the row's outcome goes.
std::int16_t progress_row(std::int16_t y, const char* lead, const char* name);
// The row's outcome at (x, y): "Done." in black, or "Error" in red.
void progress_outcome(std::int16_t x, std::int16_t y, bool done);
// A button label: its first letter, the button's key, in red, then the
// rest in black.
void key_label(std::int16_t x, std::int16_t y, const char* label);
