// The texts the program drew, remembered to name the screen they are on.
#pragma once

#include <string>

namespace host::layer {

// Remembers a text drawn at (x, y) in colour.
void note_text(const char* text, int x, int y, int colour);
void forget_texts();
// Names the screen by the longest remembered text still intact on it:
// the screen showing "TEXT"; "" when no such text is left.
std::string screen_description();

}  // namespace host::layer
