// The AUTOEXEC.BAT stage.
#pragma once

// Offer, boot-drive entry, rewrite with backup, or the manual-change screen.
void update_autoexec();
// Puts target_path in front of a PATH line that lacks it. line holds the
// line as read (with or without its line end); capacity is its buffer size,
// which the edited line never passes.
void edit_path_line(char* line, int capacity);
void show_manual_change_notice();
