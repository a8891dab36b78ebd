// Drives seen through an overlay: a dry run's drives. Reads reach the
// mounted drive's own files; every creation, write, deletion and new
// directory lands in the overlay instead (in memory, spilling to temporary
// files beyond a bound), where every later call sees it, so
// that the run goes exactly as it would and leaves every drive as it was.
// What the overlay holds is then the plan of the real run.
#pragma once

#include <cstddef>
#include <string>

namespace host::dos_state {

// Puts an overlay over a mounted drive (over its kind's table); the drive
// goes on as before, with nothing of it changed from then on.
void wrap_in_overlay(int drive);
// Takes the overlay off a drive again, with all it held: the drive is
// as before the wrap (its free-space count too), and nothing the run did
// through it happened. No file may be open on it.
void unwrap_overlay(int drive);
// Removes, in the overlay, the directory a DOS path names, when nothing
// is left in it (the drive's own entries all deleted in the overlay, none
// made there): 0 when it went, 1 when something is left in it, -1 when it
// is no directory of an overlaid drive (or not there).
int remove_overlaid_directory(const char* dos_path);
// Whether any drive is behind an overlay.
bool overlay_active();
// Whether a write could not be kept (its data neither held in memory nor
// spilled to a temporary file): the run could not be followed to its end.
bool overlay_overflowed();
// Why, the host's reason ("" when nothing failed).
std::string overlay_overflow_reason();
// What the run changed on the overlaid drives, one line each: folders
// made, files created or replaced (size, DOS date and time, and for a
// replaced file whether its content differs), files deleted, folders
// removed; and into
// diffs each AUTOEXEC.BAT's change as a unified diff.
std::string overlay_plan(std::string* diffs);

}  // namespace host::dos_state
