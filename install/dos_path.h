// Building file paths from a directory and a name.
#pragma once

#include <cstddef>

// out = directory, a backslash unless directory already ends in one, name;
// cut to fit size (NUL included).
void join_dos_path(char* out, std::size_t size, const char* directory, const char* name);
// out = text, cut to fit size (NUL included).
void copy_text(char* out, std::size_t size, const char* text);
