// Building file paths from a directory and a name.
#pragma once

#include <cstddef>

// out = directory, a backslash unless directory already ends in one, name;
// cut to fit size (NUL included).
void join_dos_path(char* out, std::size_t size, const char* directory, const char* name);
// out = text, cut to fit size (NUL included).
void copy_text(char* out, std::size_t size, const char* text);
// The canonical form of a directory path, as DOS itself names it: drive
// letter upper case, absolute (a drive-relative "C:QN" is taken from that
// drive's current directory), backslashes only, "." and empty parts left
// out, ".." taking back the part before it, names in upper case, no trailing
// backslash but after the root ("C:\"). 0 with the path in out; otherwise
// canonical_no_drive when path names no drive, canonical_drive_unknown when
// the drive's current directory is not known (dos::failure_reason says
// why), canonical_above_root when a ".." would climb above the root, and
// canonical_too_long when the result does not fit size.
constexpr int canonical_no_drive = 1;
constexpr int canonical_drive_unknown = 2;
constexpr int canonical_above_root = 3;
constexpr int canonical_too_long = 4;
int canonical_dos_path(char* out, std::size_t size, const char* path);
