// The work area every screen draws into, and the way back to where DOS
// stood at start.
#include "install/start.h"

#include <cstdio>

#include "mouse/mouse.h"
#include "platform/gfx.h"

namespace {

constexpr int work_left = 34;
constexpr int work_top = 50;
constexpr int work_right = 606;
constexpr int work_bottom = 317;
constexpr int work_colour = 7;

}  // namespace

void clear_work_area()
{
    hide_pointer_if_mouse();
    gfx::setfillstyle(gfx::SOLID_FILL, work_colour);
    gfx::bar(work_left, work_top, work_right, work_bottom);
}

void restore_start_directory()
{
    // From the drive's root: a backslash, then the directory as DOS gave it.
    char path[dos::MAXDIR + 1];
    std::snprintf(path, sizeof path, "\\%s", start_directory);
    dos::setdisk(start_drive);
    dos::chdir(path);
}
