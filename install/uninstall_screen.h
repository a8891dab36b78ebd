// The screen that --uninstall shows before it takes an installation back:
// what it is going to remove, keep and restore, with Ok and Cancel.
#pragma once

#include <cstdint>

#include "install/screen_text.h"

// draw_button type 2 (70 x 22), in the sunken tray of the other screens.
constexpr labelled_button uninstall_ok_button = {205, 240, 275, 262, 232, 248, "Ok"};
constexpr labelled_button uninstall_cancel_button = {374, 240, 444, 262, 386, 248, "Cancel"};
// The rows of the list; a longer list shows one row fewer and the count
// of the rest.
constexpr int uninstall_rows = 12;

// Enters graphics mode, draws the desktop, the main window and the list
// (each line a verb, drawn black, and what it acts on, blue; cut to the
// work area's width), waits for Ok (its button, O or Enter) or Cancel (its
// button, C or Esc), and leaves graphics mode. 1 for Ok, 0 for Cancel.
int confirm_uninstall(const char* target, const char* const* lines, int count);
// The list alone, into the work area; leaves the pointer hidden.
void draw_uninstall_screen(const char* target, const char* const* lines, int count);
