// The screens that list the changes to AUTOEXEC.BAT the user has to make by
// hand: the answer No, and the notice after a failed edit.
#include "install/autoexec.h"
#include "install/choice_key.h"
#include "install/screen_button.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "ui/bevel.h"

namespace {

constexpr std::int16_t heading_x = 125, heading_1_y = 80, heading_2_y = 90;
const placed_text change_lines[2] = {
    {135, 120, "Add Quintrel directory to the PATH"},
    {135, 140, "Make 'QN.BAT' the last line in AUTOEXEC.BAT"},
};
constexpr char change_mark[] = ">  ";

constexpr std::int16_t tray_left = 80, tray_top = 220, tray_right = 560, tray_bottom = 284;
const labelled_button ok_button = {285, 240, 355, 262, 313, 248, "Ok"};
constexpr std::int16_t wide_button = 2;

constexpr std::int16_t black = 0, blue = 1, red = 4;

constexpr char notice_heading_1[] = "Unable to edit the AUTOEXEC.BAT file. Changes must be";
constexpr char notice_heading_2[] = "made manually.";

}  // namespace

void draw_manual_change_screen(const char* heading_1, const char* heading_2)
{
    clear_work_area();
    text_at(heading_x, heading_1_y, black, heading_1);
    text_at(heading_x, heading_2_y, black, heading_2);
    for (const placed_text& change : change_lines) {
        text_at(change.x, change.y, black, change_mark);
        text_next(blue, change.text);
    }
    draw_bevel(tray_left, tray_top, tray_right, tray_bottom, 0);
    draw_button(ok_button.left, ok_button.top, wide_button);
    text_at(ok_button.label_x, ok_button.label_y, red, ok_button.label);
    show_pointer_if_mouse();
}

void wait_for_ok()
{
    if (answers::given() != 0) {
        answers::pause();
        return;
    }
    for (;;) {
        if (button_held(ok_button)) {
            return;
        }
        if (dos::kbhit()) {
            const std::int16_t key = read_choice_key();
            if (key == 13 || key == 27) {
                return;
            }
        }
    }
}

void press_ok_button()
{
    press_button(ok_button);
    show_pointer_if_mouse();
}

void show_manual_change_notice()
{
    autoexec_failed = 1;
    draw_manual_change_screen(notice_heading_1, notice_heading_2);
    answers::inform("Unable to edit the AUTOEXEC.BAT file. Changes must be made manually.");
    wait_for_ok();
}
