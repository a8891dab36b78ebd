// The installer's entry and its single way out.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Drive current at start (0 = A:).
extern std::int16_t start_drive;
// Directory of the start drive at start, as DOS reports it: no drive, no
// leading backslash, empty at the root. DOS reports up to 63 characters, and
// the buffer keeps all of them.
extern char start_directory[dos::MAXDIR];
// 0 at load; 1 once the copy pass is done or skipped.
extern std::int16_t files_installed;
// 0 at load; 1 once AUTOEXEC.BAT was rewritten successfully.
extern std::int16_t autoexec_changed;
// 0 at load; 1 once the AUTOEXEC.BAT stage had to show its notice because
// the file could not be edited: the run then does not end as a success.
extern std::int16_t autoexec_failed;

// The program entry: start-up, welcome screen, welcome loop. Never returns.
[[noreturn]] void installer_main();
// The welcome screen contents; hides the pointer and leaves it hidden.
void draw_welcome();
// Hides the pointer and fills the work area (34, 50, 606, 317) light grey;
// leaves the pointer hidden.
void clear_work_area();
// Back to the start drive and its start directory.
void restore_start_directory();
// Leaves graphics mode, prints the closing lines when files were installed,
// ends the process with code.
[[noreturn]] void exit_installer(std::int16_t code);
