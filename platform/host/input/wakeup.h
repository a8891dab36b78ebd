// Waking a blocked wait, and the keeper thread that serves the window
// during long work.
#pragma once

#include <cstdint>

namespace host::layer {

// Async-signal-safe: makes wakeup_fd readable.
void wake_up();
// Readable after wake_up; -1 if the pipe could not be made.
int wakeup_fd();
// Sleeps up to ms or until woken; takes the wake-up in.
void wait_for_wakeup(std::uint64_t ms);

// The keeper thread of the window: every 1000 / work_fps ms while the
// program is neither polling nor blocked, it sets work_due; a wake-up
// with an interrupt pending calls relay (from that thread).
void start_keeper(void (*relay)());
void stop_keeper();
// The program blocks (true) or goes on (false); it was served just now.
void set_blocked(bool blocked);
void note_served();

}  // namespace host::layer
