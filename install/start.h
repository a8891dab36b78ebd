// The installer's entry, its graphics start-up, the work area its screens
// draw into, and where DOS stood at start.
#pragma once

#include <cstdint>

#include "install/screen_text.h"
#include "platform/dos.h"

// Drive current at start (0 = A:).
extern std::int16_t start_drive;
// Directory of the start drive at start, as DOS reports it: no drive, no
// leading backslash, empty at the root. DOS reports up to 63 characters, and
// the buffer keeps all of them.
extern char start_directory[dos::MAXDIR];

// The program entry: start-up, welcome screen, welcome loop. Never returns.
[[noreturn]] void installer_main();
// Registers the EGA/VGA driver, enters graphics mode, finds the mouse, sets
// the palette and draws the hatched desktop and the main window with its
// title; leaves the pointer hidden. false, with nothing changed, when the
// driver cannot be registered (no EGA/VGA adapter).
bool start_graphics();
// The chosen button looks pressed for a moment; the pointer stays hidden.
void press(const labelled_button& b);
// Hides the pointer and fills the work area (34, 50, 606, 317) light grey;
// leaves the pointer hidden.
void clear_work_area();
// Back to the start drive and its start directory.
void restore_start_directory();
