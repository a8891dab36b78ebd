// The welcome screen, and its two buttons, drawn by draw_welcome and polled
// by the welcome loop.
#pragma once

#include "install/screen_text.h"

// draw_button type 2 (70 x 22) at their top-left corners.
constexpr labelled_button install_button = {205, 220, 275, 242, 213, 228, "Install"};
constexpr labelled_button cancel_button = {365, 220, 435, 242, 377, 228, "Cancel"};

// The welcome screen contents; hides the pointer and leaves it hidden.
void draw_welcome();
