// The console: the text screen that printf writes, and the end of the run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/display/display.h"

namespace host::layer {

// The text screen.

// What printf wrote since the last clrscr, as an 80 x 25 text screen shows
// it (characters of the PC set, blanks elsewhere); false when nothing was.
bool text_screen(std::uint8_t cells[text_rows][text_columns]);
// Draws the cells over the whole screen as the EGA's text mode shows them:
// light grey on black, each character cell 8 x 14 pixels in its 8 x 14 glyph.
void draw_text_screen(const std::uint8_t cells[text_rows][text_columns]);

// Ending.

// Writes the outputs out (saved answers, recording, --shot, the log's
// last line) and ends the process; a code of 0 becomes 1 when any output
// of the run could not be written.
[[noreturn]] void end_run(int code);
// An output the run writes as it goes (a script's shot) failed; it was
// said on standard error.
void note_failed_output();
// A line for standard error once standard output is written out at the
// end; the same line twice is said once. Forgotten at a reset.
void say_at_end(const std::string& line);
// The text of a message box the user has just closed. When the run ends
// with a non-zero code before any further poll or wait, the text screen
// shows it below the printed lines (standard output does not).
void note_message(const char* text);
void forget_last_words();
// A dry run's plan as the run ends: a header that names what would act,
// the steps it would take, the exit code it would end with, and the diffs
// of the text files it would change. By default "the run" and what the
// overlays hold (overlay_plan); a run that tells its own steps (an
// uninstall's) names itself and gives the steps here, with the diffs
// through the pointer; nullptr puts the default back.
void use_plan(const char* doer, std::string (*steps)(std::string* diffs));
// The plan, as use_plan has it, on standard output, with code as the exit
// code; standard output is flushed after it.
void write_plan(int code);

}  // namespace host::layer

namespace host::internal {

// Once the run ended (layer::end_run), its exit code, -1 before; and the
// text of the message box that ended it, "" when none did.
int ended_with();
std::string ending_message();

}  // namespace host::internal
