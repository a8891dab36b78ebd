// What the machine does for someone trying qninst out: the bundled demo
// distribution as drive A: (--demo), and a hint when the default drive A:
// holds no distribution. Only the command line (machine.cpp) uses this.
#pragma once

#include <string>

namespace host::first_run {

// The bundled demo distribution: in the build tree beside the program when
// it runs from there, otherwise in the data folder of its install prefix,
// else in the data folder the build was configured for: its folder in
// *folder; false with a one-line reason when none of them holds it.
bool find_demo(std::string* folder, std::string* error);

// Copies the demo into a fresh temporary folder whose files and folder have
// no write permission (read-only to DOS, as a write-protected disk), keeping
// the files' modification times; its folder in *copy. The copy is removed as
// the process ends. false with a one-line reason.
bool read_only_copy(const std::string& demo, std::string* copy, std::string* error);

// A fresh, empty folder under the user's data folder for the demo's drive
// C:, in *folder. false with a one-line reason.
bool fresh_drive_c(const std::string& data_folder, std::string* folder, std::string* error);

// As the process ends, says on standard output where the demo was installed:
// the folder of drive C:, or that nothing was installed (a fresh folder that
// stayed empty is then removed again). A run that failed, was interrupted
// or stopped says so on standard error instead, with the message that ended
// it and what it left on drive C:.
void report_at_exit(const std::string& drive_c, bool fresh);

// Makes the folder of the default drive C: (and the folders above it that
// are missing). As the process ends, the folders it made are removed again
// if nothing was written into them, so that a run that installed nothing
// leaves nothing behind. false with a one-line reason.
bool make_default_drive_c(const std::string& folder, std::string* error);

// As the process ends, one line on standard error when the source the
// dialog accepted was on drive A:, mounted by default on folder, and the
// run failed with none of the distribution's files there (matched as DOS
// matches names): it names the folder and the options that help.
void hint_at_exit(const std::string& folder, const char* const* names, int count);

}  // namespace host::first_run
