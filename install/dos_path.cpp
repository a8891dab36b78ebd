// File paths: the directory, one backslash, the name.
#include "install/dos_path.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"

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

namespace {

// Room for a DOS path built part by part: drive, colon, and up to the
// longest path the caller's buffer could take.
constexpr std::size_t canonical_room = 256;

// Appends the parts of path (separated by backslashes or slashes) to the
// canonical text in out, which holds "X:\" and length *n so far. 0, or
// canonical_above_root when a ".." climbs above the root, canonical_too_long
// when the text outgrows room.
int add_parts(char* out, std::size_t* n, const char* path)
{
    const std::size_t root = 3;
    while (*path != 0) {
        const char* end = path;
        while (*end != 0 && *end != '\\' && *end != '/') {
            ++end;
        }
        const std::size_t length = static_cast<std::size_t>(end - path);
        if (length == 2 && path[0] == '.' && path[1] == '.') {
            if (*n == root) {
                return canonical_above_root;
            }
            while (*n > root && out[*n - 1] != '\\') {
                --*n;
            }
            if (*n > root) {
                --*n;
            }
        } else if (length > 0 && !(length == 1 && path[0] == '.')) {
            if (*n + 1 + length >= canonical_room) {
                return canonical_too_long;
            }
            if (*n > root) {
                out[(*n)++] = '\\';
            }
            for (std::size_t i = 0; i < length; ++i) {
                out[(*n)++] = static_cast<char>(dos::toupper(static_cast<unsigned char>(path[i])));
            }
        }
        path = *end != 0 ? end + 1 : end;
    }
    out[*n] = 0;
    return 0;
}

}  // namespace

int canonical_dos_path(char* out, std::size_t size, const char* path)
{
    if (dos::isalpha(static_cast<unsigned char>(path[0])) == 0 || path[1] != ':') {
        return canonical_no_drive;
    }
    char text[canonical_room];
    const char drive = static_cast<char>(dos::toupper(static_cast<unsigned char>(path[0])));
    text[0] = drive;
    text[1] = ':';
    text[2] = '\\';
    text[3] = 0;
    std::size_t n = 3;
    const char* rest = path + 2;
    if (*rest != '\\' && *rest != '/') {
        // Drive-relative: from the drive's own current directory.
        char current[dos::MAXDIR];
        if (dos::getcurdir(drive - 'A' + 1, current) != 0) {
            return canonical_drive_unknown;
        }
        const int fault = add_parts(text, &n, current);
        if (fault != 0) {
            return fault;
        }
    }
    const int fault = add_parts(text, &n, rest);
    if (fault != 0) {
        return fault;
    }
    if (n >= size) {
        return canonical_too_long;
    }
    std::memcpy(out, text, n + 1);
    return 0;
}
