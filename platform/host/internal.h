// Hooks between the pieces of the host layer; nothing outside platform/host
// includes this.
#pragma once

#include <string>

namespace host::internal {

// DOS files: unmount every drive, A: current, empty PATH, close every
// handle and stream without writing anything out.
void reset_dos();
// Writes out and closes every open stream and handle (dos::exit does this
// before the process ends).
void close_all_files();
// Abandons every open file that is being written (discard, fdiscard: the
// destination stays as it was) and closes the others.
void discard_all_files();

}  // namespace host::internal

namespace host::internal {

// Answers given up front: all forgotten; and, as the run ends, the answers
// noted written to the --save-answers file.
void reset_answers();
void end_answers();
// The answer last noted for a question in this run ("" when none was).
std::string noted_answer(const std::string& question);
// --emulator-config: the emulator whose configuration lines are printed
// as the run ends ("" = none, as after reset); and, as the run ends, those
// lines on standard output when something was installed into a folder, or
// one line on standard error that says why there are none.
void want_emulator_config(const std::string& emulator);
void end_emulator_config();
// The install log: closed without a last line; or, as the run ends, the
// last line with the exit code written and the log closed.
void close_log();
void end_log(int code);
// --record: forgotten; or, as the run ends, written out.
void reset_record();
void end_record();
// Writes text to the host file path through a temporary file beside it
// that takes its place complete; false (the old file as it was) otherwise.
bool replace_host_file(const std::string& path, const std::string& text);

}  // namespace host::internal
