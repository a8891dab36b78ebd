// The target directory: entered when it exists, created when it does not;
// and the form an accepted path edit is kept in.
#include <cstring>

#include "install/location_dialog.h"
#include "install/start.h"
#include "platform/dos.h"

std::int16_t make_target_directory(const char* path)
{
    // Only an upper-case drive letter can name a drive; anything else is
    // refused without asking DOS to select it.
    if (path[0] < 'A' || path[0] > 'Z') {
        return 1;
    }
    int drive = path[0] - 'A';
    dos::setdisk(drive);
    if (dos::getdisk() != drive) {
        return 1;
    }
    const char* colon = std::strrchr(path, ':');
    const char* directory = colon != nullptr ? colon + 1 : path;
    if (dos::chdir(directory) != 0 && dos::mkdir(directory) != 0) {
        dos::setdisk(start_drive);
        return 1;
    }
    restore_start_directory();
    return 0;
}

void enter_target_directory()
{
    dos::setdisk(target_path[0] - 'A');
    dos::chdir(target_path);
}

void normalise_location(char* text)
{
    std::size_t n = std::strlen(text);
    if (n == 0) {
        return;
    }
    if (text[n - 1] == '\\') {
        if (n == 1 || text[n - 2] != ':') {
            text[n - 1] = 0;
        }
    } else if (text[n - 1] == ':' && n + 1 < static_cast<std::size_t>(install_path_size)) {
        text[n] = '\\';
        text[n + 1] = 0;
    }
}
