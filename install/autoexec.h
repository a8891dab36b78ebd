// The AUTOEXEC.BAT stage: the offer, the boot-drive entry, the rewrite of
// the boot drive's AUTOEXEC.BAT through a temporary file with a backup, and
// the screens that tell the user what to change by hand.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// The whole stage. Never ends the program; sets autoexec_changed only when
// the rewritten text replaced AUTOEXEC.BAT. Leaves its last screen drawn,
// the pointer shown (when there is a mouse), the current directory as it was.
void update_autoexec();

// Puts target_path in front of the value of a line that begins with PATH or
// path, unless the value already holds it followed by ';', the line end or
// the end of the text. line is NUL-terminated, with or without its line end;
// an edited line is "PATH " target ";" value in upper case and a line end.
// Returns 0 (edited or left as it was), or 1 when the edited line and its
// NUL would not fit in capacity bytes; the line is then left as it was.
std::int16_t edit_path_line(char* line, int capacity);

// Rewrite results.
constexpr std::int16_t rewrite_ok = 0;
constexpr std::int16_t rewrite_line_too_long = 1;  // a line does not fit the line buffer
constexpr std::int16_t rewrite_write_failed = 2;   // the output took fewer bytes than given
constexpr std::int16_t rewrite_binary_path = 3;    // a PATH line holds a NUL byte
constexpr std::int16_t rewrite_read_failed = 4;    // the input could not be read to its end

// Copies the text of input (open for reading as text) into output (open for
// writing as text): target_path put on every PATH line that lacks it, a
// PATH line added when there is none, empty lines dropped and QN.BAT made
// the last line unless the last line already starts QN. Lines of any length
// up to the line buffer (autoexec_line_size) are kept whole. Closes neither
// stream.
constexpr int autoexec_line_size = 4096;
std::int16_t rewrite_autoexec(dos::FILE* input, dos::FILE* output);

// "Unable to edit the AUTOEXEC.BAT file ..." with the two changes to make
// and an Ok button; returns when the user confirms. Leaves the notice drawn
// and the pointer shown (when there is a mouse).
void show_manual_change_notice();

// The screen shared by the No answer and the notice: the work area cleared,
// the two heading lines, the two changes, the tray and the Ok button; shows
// the pointer (when there is a mouse).
void draw_manual_change_screen(const char* heading_1, const char* heading_2);
// Waits for a press on the Ok button of that screen, Enter or Esc.
void wait_for_ok();
// Draws that Ok button pressed, with the pointer hidden meanwhile.
void press_ok_button();
