// Hooks between the pieces of the host layer; nothing outside platform/host
// includes this.
#pragma once

#include <string>

#include "platform/host/dos/dos_files.h"
#include "platform/host/input/input_record.h"

namespace host::internal {

// Answers given up front: all forgotten; and, as the run ends, the answers
// noted written to the --save-answers file (false when they could not be,
// which is said on standard error).
void reset_answers();
bool end_answers();
// --emulator-config: the emulator whose configuration lines are printed
// as the run ends ("" = none, as after reset); and, as the run ends, those
// lines on standard output when something was installed into a folder, or
// one line on standard error that says why there are none.
void want_emulator_config(const std::string& emulator);
void end_emulator_config();
// The install log: closed without a last line; or, as the run ends, the
// last line with the exit code written and the log closed (false when any
// line of the run could not be written).
void close_log();
bool end_log(int code);
// The value the screens last noted for a question (answers::note), "" when
// none was.
std::string noted_answer(const char* question);
// The file an output option (--save-answers, --record, --shot) writes, in
// *target: path, or the file a symbolic link there names; false with the
// reason when path names anything but a regular file (or nothing), or its
// folder cannot take a new file.
bool output_target(const std::string& path, std::string* target, std::string* error);
// Writes bytes to output_target(path) through a temporary file beside it
// that takes its place complete; false with the reason (the old file as it
// was) otherwise.
bool replace_host_file(const std::string& path, const std::string& bytes, std::string* error);
// Once the run ended (layer::end_run), its exit code, -1 before; and the
// text of the message box that ended it, "" when none did.
int ended_with();
std::string ending_message();

}  // namespace host::internal
