// Scripts and key lines as text: parsed into events and getch codes, and
// the characters of the PC set they spell in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/input/input_queue.h"

namespace host::layer {

// The character code of a code point, -1 when the character set lacks it.
int cp437_from_unicode(std::uint32_t code_point);
// One UTF-8 sequence from text[*at], advancing *at past it; -1 when
// malformed.
long next_code_point(const std::string& text, std::size_t* at);

// Parses script text into events due from `start`; false with "line N: ...".
bool parse_script(const std::string& text, std::uint64_t start, std::vector<input_event>* events, std::string* error);
// Parses the characters of a key line ({Enter} ...) into getch codes.
bool parse_keys(const std::string& text, std::vector<int>* codes, std::string* error);
// The text of a key line that gives the getch code: its {Name}, the
// character (UTF-8), or {#N} for a key byte without either.
std::string key_text(int code);

}  // namespace host::layer
