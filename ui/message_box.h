// Modal message boxes over (190, 130, 440, 200). The box saves what it
// covers into copy_buffer and puts it back when it closes, so no box may be
// open while a copy still needs that buffer.
#pragma once

#include <cstdint>

// Saves the area, draws the frame and the buttons of the type (1: Ok; 2:
// Esc and Ok; 3: three buttons; others: none). Leaves the pointer hidden.
void message_box_frame(std::int16_t type);
// Puts the saved area back and shows the pointer (when there is a mouse).
void message_box_restore();
// One line of at most 30 characters and an Ok button; returns when the user
// closes it with Enter, Esc or a press on Ok.
void message_box(const char* text);
// Esc and Ok buttons; 27 for Esc, 13 for Ok.
std::int16_t message_box_esc_ok(const char* text);
