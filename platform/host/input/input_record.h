// --record: what reaches the keyboard and the mouse device, written out as
// a script as the run ends.
#pragma once

namespace host::layer {

// What reaches the keyboard and the mouse device, noted for --record; each
// does nothing unless a recording is on. A pointer move is noted only when
// a hit test can see it: before a button changes, and at a poll while a
// button is held (the last position of the pass).
void record_key(int code);
void record_move(int x, int y);
void record_buttons(int old_state, int new_state);
void record_pass();

}  // namespace host::layer

namespace host::internal {

// --record: forgotten; or, as the run ends, written out (false when it
// could not be, which is said on standard error).
void reset_record();
bool end_record();

}  // namespace host::internal
