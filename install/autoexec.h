// The AUTOEXEC.BAT stage: the offer, the boot-drive entry, the rewrite of
// the boot drive's AUTOEXEC.BAT through a temporary file with a backup, and
// the screens that tell the user what to change by hand.
#pragma once

struct install_choices;

// The whole stage. Never ends the program; sets autoexec_changed only when
// the rewritten text replaced AUTOEXEC.BAT, and autoexec_failed when the
// file could not be edited (the notice was shown). A file the rewrite would
// not change is left alone, its backup too. Leaves its last screen drawn,
// the pointer shown (when there is a mouse), the current directory as it was.
// The target directory is the one of choices.
void update_autoexec(const install_choices* choices);
