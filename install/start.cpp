// The program entry: where DOS stood, the graphics driver, the mouse, the
// desktop and main window, and the welcome loop; the work area every screen
// draws into, and the way back to where DOS stood at start.
#include "install/start.h"

#include <cstdio>

#include "install/choice_key.h"
#include "install/exit_installer.h"
#include "install/install_log.h"
#include "install/install_sequence.h"
#include "install/screen_button.h"
#include "install/screen_text.h"
#include "install/welcome.h"
#include "mouse/mouse.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "shared/config_record.h"
#include "ui/keys.h"
#include "ui/panel.h"

std::int16_t start_drive;
char start_directory[dos::MAXDIR];

namespace {

// Printed in text mode when no EGA/VGA adapter is there.
const char* const refusal_lines[] = {
    "Quintrel 3.01 requires a graphics adapter with at least\n",
    "640 X 350 EGA/VGA resolution. It has been determined that\n",
    "the current system will not support this requirement.\n\n",
    "It is suggested that the latest text version of Quintrel\n",
    "be used instead.\n\n",
};

constexpr int desktop_right = 636;
constexpr int desktop_bottom = 348;
constexpr int desktop_colour = 8;
constexpr std::int16_t window_left = 30;
constexpr std::int16_t window_top = 30;
constexpr std::int16_t window_right = 610;
constexpr std::int16_t window_bottom = 320;
constexpr std::int16_t window_frame_colour = 1;
constexpr std::int16_t window_face_colour = 7;
constexpr std::int16_t title_x = 200;
constexpr std::int16_t title_y = 36;
constexpr std::int16_t title_colour = 15;
const char* const title = "Installation for Quintrel 3.01";

// The work area inside the main window, which every screen clears.
constexpr int work_left = 34;
constexpr int work_top = 50;
constexpr int work_right = 606;
constexpr int work_bottom = 317;
constexpr int work_colour = 7;

constexpr unsigned pressed_look_ms = 100;

[[noreturn]] void refuse_without_graphics()
{
    dos::clrscr();
    for (const char* text : refusal_lines) {
        dos::printf("%s", text);
    }
    dos::exit(1);
}

// The hatched desktop and the main window with its title; leaves the
// pointer hidden.
void draw_desktop()
{
    gfx::setfillstyle(gfx::HATCH_FILL, desktop_colour);
    gfx::bar(0, 0, desktop_right, desktop_bottom);
    draw_panel(window_left, window_top, window_right, window_bottom, window_frame_colour, window_face_colour);
    text_at(title_x, title_y, title_colour, title);
}

// Polls the two buttons, then the keyboard; a held button wins over a
// waiting key, which stays for the next screen.
[[noreturn]] void welcome_loop()
{
    for (;;) {
        std::int16_t choice = 0;
        // An answered run installs.
        if (answers::given() != 0) {
            answers::pause();
            choice = 'I';
        } else if (button_held(install_button)) {
            choice = 'I';
        } else if (button_held(cancel_button)) {
            choice = 'C';
        } else if (dos::kbhit() != 0) {
            choice = read_choice_key();
        }
        if (choice == 'I') {
            press(install_button);
            log_welcome("install");
            run_install();
            exit_installer(0);
        }
        if (choice == 'C' || choice == key_esc) {
            press(cancel_button);
            log_welcome("cancel");
            exit_installer(0);
        }
    }
}

}  // namespace

void installer_main()
{
    start_drive = static_cast<std::int16_t>(dos::getdisk());
    dos::getcurdir(start_drive + 1, start_directory);
    if (!start_graphics()) {
        refuse_without_graphics();
    }
    draw_welcome();
    show_pointer_if_mouse();
    welcome_loop();
}

bool start_graphics()
{
    if (gfx::registerfarbgidriver(gfx::egavga_driver) < 0) {
        return false;
    }
    int driver = gfx::EGA;
    int mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    mouse_buttons = mouse_detect();
    set_default_colours();
    draw_desktop();
    return true;
}

void press(const labelled_button& b)
{
    press_button(b);
    dos::delay(pressed_look_ms);
}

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
