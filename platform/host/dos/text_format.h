// printf-style formatting into a string, shared by dos::printf and
// dos::fprintf.
#pragma once

#include <cstdarg>
#include <string>

namespace host::layer {

// Formats the arguments into *text (left empty on failure): the length of
// the text, or the negative result of the C library for a format it refuses.
// The arguments are only copied, so the caller ends them.
int format_text(std::string* text, const char* format, std::va_list arguments) __attribute__((format(printf, 2, 0)));

}  // namespace host::layer
