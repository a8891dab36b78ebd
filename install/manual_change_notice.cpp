// The screens that list the changes to AUTOEXEC.BAT the user has to make by
// hand: the answer No, and the notice after a failed edit.
#include "install/manual_change_notice.h"

#include "install/choice_key.h"
#include "install/exit_installer.h"
#include "install/screen_button.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "ui/bevel.h"
#include "ui/keys.h"

namespace {

constexpr std::int16_t heading_x = 125, heading_1_y = 80, heading_2_y = 90;
const placed_text change_lines[2] = {
    {135, 120, "Add Quintrel directory to the PATH"},
    {135, 140, "Make 'QN.BAT' the last line in AUTOEXEC.BAT"},
};
// Each change starts with this mark in black; the blue text follows wherever the mark ends, so a
// longer mark shifts the text right.
constexpr char change_mark[] = ">  ";

// The rectangle is 70 by 22 (355 - 285, 262 - 240), the size of labelled_button_type. Drawing, the
// mouse test and the pressed bevel share this record, so they stay aligned.
const labelled_button ok_button = {285, 240, 355, 262, 313, 248, "Ok"};

constexpr char notice_heading_1[] = "Unable to edit the AUTOEXEC.BAT file. Changes must be";
constexpr char notice_heading_2[] = "made manually.";

}  // namespace

void draw_manual_change_screen(const char* heading_1, const char* heading_2)
{
    clear_work_area();
    text_at(heading_x, heading_1_y, gfx::BLACK, heading_1);
    text_at(heading_x, heading_2_y, gfx::BLACK, heading_2);
    for (const placed_text& change : change_lines) {
        text_at(change.x, change.y, gfx::BLACK, change_mark);
        text_next(gfx::BLUE, change.text);
    }
    // Drawn from the outside in: the tray, the button inside it, then the label on the button's
    // face.
    draw_bevel(button_tray.left, button_tray.top, button_tray.right, button_tray.bottom, 0);
    draw_button(ok_button.left, ok_button.top, labelled_button_type);
    text_at(ok_button.label_x, ok_button.label_y, gfx::RED, ok_button.label);
    show_pointer_if_mouse();
}

void wait_for_ok()
{
    // With answers given, the mouse and keyboard are not polled here; answers::pause() stands in
    // for the confirmation.
    if (answers::given() != 0) {
        answers::pause();
        return;
    }
    for (;;) {
        if (button_held(ok_button)) {
            return;
        }
        // A key is read only once one is waiting, so the loop keeps polling the mouse. Keys other
        // than Enter and Esc are read and dropped.
        if (dos::kbhit()) {
            const std::int16_t key = read_choice_key();
            if (key == key_enter || key == key_esc) {
                return;
            }
        }
    }
}

void press_ok_button()
{
    press_button(ok_button);
    // press_button leaves the pointer hidden, so it has to be shown again here.
    show_pointer_if_mouse();
}

void show_manual_change_notice()
{
    // Set before the wait, so the failure is already recorded while the notice is up.
    autoexec_failed = 1;
    draw_manual_change_screen(notice_heading_1, notice_heading_2);
    answers::inform("Unable to edit the AUTOEXEC.BAT file. Changes must be made manually.");
    wait_for_ok();
}
