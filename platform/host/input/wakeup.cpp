// A pipe that wakes a blocked wait: written from a signal handler (which
// may do no more than that), read by whoever sleeps. And the keeper thread
// of the window, which asks the program to serve the display while it
// works without polling, and turns an interrupt into a window event.
#include "platform/host/input/wakeup.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/host/dos/checkpoint.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/time_model.h"

namespace host::layer {

namespace {

int ends[2] = {-1, -1};

// Once, from an ordinary context: the handlers only use the ends.
struct pipe_maker {
    pipe_maker()
    {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            ends[0] = ends[1] = -1;
        }
    }
};
const pipe_maker made;

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct keeper_state {
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> blocked{false};
    std::atomic<bool> sleeping{false};  // the keeper waits for a wake-up only
    std::atomic<std::int64_t> served{0};
};
keeper_state keeper;

void drain()
{
    char bytes[64];
    while (::read(ends[0], bytes, sizeof bytes) > 0) {
    }
}

void keep(void (*relay)())
{
    constexpr int frame_ms = 1000 / work_fps;
    while (!keeper.stopping) {
        // Asleep for good only while the program is blocked; whoever ends
        // the block wakes the keeper (set, then look again, on both sides).
        keeper.sleeping = keeper.blocked.load();
        const int timeout = keeper.sleeping && keeper.blocked ? -1 : frame_ms;
        pollfd p{ends[0], POLLIN, 0};
        if (::poll(&p, 1, timeout) > 0) {
            drain();
        }
        keeper.sleeping = false;
        if (keeper.stopping) {
            break;
        }
        if (interrupt_requested()) {
            relay();
        }
        if (!keeper.blocked && steady_ms() - keeper.served >= frame_ms) {
            work_due = true;
        }
    }
}

}  // namespace

void wake_up()
{
    if (ends[1] < 0) {
        return;
    }
    const int saved = errno;
    const char byte = 1;
    // A full pipe already wakes whoever reads it.
    [[maybe_unused]] const ssize_t n = ::write(ends[1], &byte, 1);
    errno = saved;
}

int wakeup_fd()
{
    return ends[0];
}

void wait_for_wakeup(std::uint64_t ms)
{
    pollfd p{ends[0], POLLIN, 0};
    if (::poll(&p, ends[0] < 0 ? 0 : 1, static_cast<int>(std::min<std::uint64_t>(ms, 1u << 30))) > 0) {
        drain();
    }
}

void start_keeper(void (*relay)())
{
    stop_keeper();
    keeper.stopping = false;
    keeper.blocked = false;
    keeper.served = steady_ms();
    keeper.thread = std::thread(keep, relay);
}

void stop_keeper()
{
    if (!keeper.thread.joinable()) {
        return;
    }
    keeper.stopping = true;
    wake_up();
    keeper.thread.join();
}

void set_blocked(bool blocked)
{
    keeper.blocked = blocked;
    if (!blocked) {
        keeper.served = steady_ms();
        if (keeper.sleeping) {
            wake_up();
        }
    }
}

void note_served()
{
    keeper.served = steady_ms();
}

}  // namespace host::layer
