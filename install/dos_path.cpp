// File paths: the directory, one backslash, the name.
#include "install/dos_path.h"

#include <cstdio>
#include <cstring>

void join_dos_path(char* out, std::size_t size, const char* directory, const char* name)
{
    std::size_t n = std::strlen(directory);
    const char* separator = (n > 0 && directory[n - 1] == '\\') ? "" : "\\";
    std::snprintf(out, size, "%s%s%s", directory, separator, name);
}

void copy_text(char* out, std::size_t size, const char* text)
{
    if (size == 0) {
        return;
    }
    std::size_t n = std::strlen(text);
    if (n > size - 1) {
        n = size - 1;
    }
    std::memmove(out, text, n);
    out[n] = 0;
}
