// Polling and pressing the labelled buttons of the installer's screens.
#pragma once

#include "install/screen_text.h"

// True while the left button is held with the pointer inside the button's
// rectangle (edges included).
bool button_held(const labelled_button& button);
// Draws the button pressed (the sunken bevel) with the pointer hidden, and
// leaves the pointer hidden and the drawing colour changed.
void press_button(const labelled_button& button);
