// A pending interrupt (Ctrl-C, SIGTERM, a window closed), and how it ends
// the run: what was being written is abandoned.
#include "platform/host/input/interruption.h"

#include <atomic>
#include <cstdio>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/dos/dos_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/replacing_file.h"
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

namespace host::internal {

void discard_all_files()
{
    using namespace dos_state;
    for (dos::FILE& stream : streams) {
        if (!stream.open) {
            continue;
        }
        if (stream.writing) {
            dos::fdiscard(&stream);
        } else {
            dos::fclose(&stream);
        }
    }
    for (int number = first_free_handle; number < handle_count; ++number) {
        const handle* entry = find_handle(number);
        if (entry == nullptr) {
            continue;
        }
        if (entry->can_write) {
            dos::discard(number);
        } else {
            dos::close(number);
        }
    }
    // What was put in place before the interruption stays there.
    sync_written_folders();
}

}  // namespace host::internal
