// The screens that list the changes to AUTOEXEC.BAT the user has to make by
// hand: after the answer No, and the notice after a failed edit.
#pragma once

// "Unable to edit the AUTOEXEC.BAT file ..." with the two changes to make
// and an Ok button; sets autoexec_failed, returns when the user confirms. Leaves the notice drawn
// and the pointer shown (when there is a mouse).
void show_manual_change_notice();

// The screen shared by the No answer and the notice: the work area cleared,
// the two heading lines, the two changes, the tray and the Ok button; shows
// the pointer (when there is a mouse).
void draw_manual_change_screen(const char* heading_1, const char* heading_2);
// Waits for a press on the Ok button of that screen, Enter or Esc.
void wait_for_ok();
// Draws that Ok button pressed, with the pointer hidden meanwhile.
void press_ok_button();
