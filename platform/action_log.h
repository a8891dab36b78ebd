// The install log: one line per action, as it happens, when --log names a
// file; every call does nothing otherwise. A line is the program's time,
// then "stage=STAGE", then the fields in the order given, each "key=value"
// (a value that is empty or holds a blank, a quote or '=' is quoted, with a
// quote inside written twice). Each line is flushed as it ends, so a run
// that stops shows how far it got. The host adds the first line and the
// last, "stage=exit" with the exit code.
#pragma once

namespace action_log {

// 1 when the reports are taken (for the log, or for the install record
// that the host keeps): a caller may skip gathering what only they show.
int enabled();
// Starts a line of a stage ("copy", "extract", "autoexec" ...); a line
// begun before ends first.
void begin(const char* stage);
// A field of the line begun; a value of nullptr is written empty.
void text(const char* key, const char* value);
void number(const char* key, long long value);
// A value printed as four upper-case hexadecimal digits.
void hex16(const char* key, unsigned value);
// Writes the line out and flushes it.
void end();
// A field for the last line, written after the exit code however the run
// ends ("reboot=needed"); the same key given again takes the new value.
void closing(const char* key, const char* value);

}  // namespace action_log
