// The rewrite of AUTOEXEC.BAT: the edit of one PATH line, and the whole
// text copied from one stream into another with the QN lines in place.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// Puts target_path in front of the value of a line that begins with PATH or
// path, unless the value already holds it followed by ';', the line end or
// the end of the text. line is NUL-terminated, with or without its line end;
// an edited line is "PATH " target ";" value in upper case and a line end.
// Returns 0 (edited or left as it was), or 1 when the edited line and its
// NUL would not fit in capacity bytes; the line is then left as it was.
std::int16_t edit_path_line(char* line, int capacity, const char* target_path);

// The longest line the rewrite keeps whole, the line end not counted.
constexpr int autoexec_line_limit = 4095;

// What the last rewrite_autoexec did, for the install log: its first PATH
// line as read and as written ("" before it; an added PATH line has no
// old one, and a new AUTOEXEC.BAT puts its own PATH line in the second),
// and 1 when it added the QN.BAT line.
extern char autoexec_old_path[autoexec_line_limit + 2];
extern char autoexec_new_path[autoexec_line_limit + 2];
extern std::int16_t autoexec_menu_added;

// Rewrite results.
constexpr std::int16_t rewrite_ok = 0;
constexpr std::int16_t rewrite_line_too_long = 1;  // a line passes autoexec_line_limit
constexpr std::int16_t rewrite_write_failed = 2;   // the output took fewer bytes than given
constexpr std::int16_t rewrite_binary_path = 3;    // a PATH line holds a NUL byte
constexpr std::int16_t rewrite_read_failed = 4;    // the input could not be read to its end

// Copies input (open for reading, binary) into output (open for writing,
// binary): target_path put on every PATH line that lacks it, a PATH line
// added when there is none, empty lines dropped and QN.BAT made the last line
// unless the last line already starts QN. CR LF, LF and a lone CR each end a
// line, a Ctrl-Z ends the text. Lines the rewrite leaves alone keep their
// bytes and line ends, an edited PATH line keeps its line end, added lines
// end in CR LF (QN.BAT, last, in none), and the Ctrl-Z and every byte after
// it follow the text unchanged. Lines of up to autoexec_line_limit
// characters, the line end not counted, are kept whole.
// *changed is 1 when the output differs from the input (a line edited,
// dropped or added), 0 when it is the same bytes; it holds for every result
// but rewrite_line_too_long, rewrite_binary_path and rewrite_read_failed.
// Closes neither stream.
std::int16_t rewrite_autoexec(dos::FILE* input, dos::FILE* output, const char* target_path, std::int16_t* changed);
