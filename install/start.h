// The installer's entry, the work area its screens draw into, and where DOS
// stood at start.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Drive current at start (0 = A:).
extern std::int16_t start_drive;
// Directory of the start drive at start, as DOS reports it: no drive, no
// leading backslash, empty at the root. DOS reports up to 63 characters, and
// the buffer keeps all of them.
extern char start_directory[dos::MAXDIR];

// The program entry: start-up, welcome screen, welcome loop. Never returns.
[[noreturn]] void installer_main();
// The hatched desktop and the main window with its title; leaves the
// pointer hidden.
void draw_desktop();
// Hides the pointer and fills the work area (34, 50, 606, 317) light grey;
// leaves the pointer hidden.
void clear_work_area();
// Back to the start drive and its start directory.
void restore_start_directory();
