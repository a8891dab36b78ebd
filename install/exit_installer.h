// The installer's single way out, and what the run did, which it reports.
#pragma once

#include <cstdint>

#include "install/location_dialog.h"

// 0 at load; 1 once the copy pass is done or skipped.
extern std::int16_t files_installed;
// The target directory of the installation, once files_installed is 1:
// the closing lines leave the user there.
extern char installed_target[install_path_size];
// 0 at load; 1 once AUTOEXEC.BAT was rewritten successfully.
extern std::int16_t autoexec_changed;
// 0 at load; 1 once the AUTOEXEC.BAT stage had to show its notice because
// the file could not be edited: the closing lines then say so.
extern std::int16_t autoexec_failed;

// Leaves graphics mode, prints the closing lines when files were installed,
// ends the process with code.
[[noreturn]] void exit_installer(std::int16_t code);
