// A pipe that wakes a blocked wait: written from a signal handler (which
// may do no more than that), read by whoever sleeps.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/layer.h"

namespace host::layer {

namespace {

int ends[2] = {-1, -1};

// Once, from an ordinary context: the handlers only use the ends.
struct pipe_maker {
    pipe_maker()
    {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
    }
};
const pipe_maker made;

}  // namespace

void wake_up()
{
    if (ends[1] < 0) return;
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
        char drain[64];
        while (::read(ends[0], drain, sizeof drain) > 0) {
        }
    }
}

}  // namespace host::layer
