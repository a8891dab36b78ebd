// The one point where the DOS file services hand control to the display
// during long work (a copy, an extraction), without knowing the display:
// the flag the display's keeper thread sets, and the function the display
// side puts in for it. A program without a display (qnpack) never sets the
// flag, so a checkpoint costs one load.
#pragma once

#include <atomic>

namespace host::layer {

// Set when the display wants serving while the program works without
// polling (a copy, an extraction), and by an interrupt request
// (checkpoint.cpp, so that the DOS file services need no display).
extern std::atomic<bool> work_due;
// What a checkpoint calls when serving is due (the time model's
// serve_during_work, put in at the machine's reset).
extern void (*work_server)();
// Called where long work passes by often (the drawing operations, every
// stream operation): costs one load unless serving is due.
inline void checkpoint()
{
    if (work_due.load(std::memory_order_relaxed) && work_server != nullptr)
        work_server();
}

}  // namespace host::layer
