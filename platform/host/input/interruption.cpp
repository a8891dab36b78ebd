// A pending interrupt (Ctrl-C, SIGTERM, a window closed), and how it ends
// the run: what was being written is abandoned.
#include "platform/host/input/interruption.h"

#include <atomic>
#include <cstdio>

#include "platform/gfx.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/dos/dos_reset.h"
#include "platform/host/input/wakeup.h"
#include "platform/host/machine/console.h"

namespace host::layer {

namespace {

// Set from signal handlers and read by the window's keeper thread too.
std::atomic<bool> interrupt_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "safe to set in a signal handler");
// The run is ending: no more serving at checkpoints.
bool ending = false;

[[noreturn]] void interrupted()
{
    ending = true;
    // What was being written when the interruption came is abandoned, so
    // that no half-written file takes the place of one.
    internal::discard_all_files();
    gfx::closegraph();
    std::fputs("qninst: installation interrupted\n", stderr);
    end_run(1);
}

}  // namespace

void request_interrupt()
{
    interrupt_flag = true;
    work_due = true;
    wake_up();
}

bool interrupt_requested()
{
    return interrupt_flag;
}

void honour_interrupt()
{
    if (interrupt_flag) {
        interrupted();
    }
}

void note_ending()
{
    ending = true;
}

bool run_ending()
{
    return ending;
}

void forget_interrupt()
{
    interrupt_flag = false;
    ending = false;
}

}  // namespace host::layer
