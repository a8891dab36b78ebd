// Memory: the C heap, with a test hook that makes allocations fail.
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/host.h"

namespace host {

namespace {

long allocations_left = -1;  // < 0: allocations never fail on purpose

}  // namespace

void fail_allocations_after(long count)
{
    allocations_left = count < 0 ? -1 : count;
}

}  // namespace host

namespace dos {

void* malloc(std::size_t size)
{
    if (host::allocations_left == 0) {
        return nullptr;
    }
    if (host::allocations_left > 0) {
        --host::allocations_left;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void free(void* block)
{
    std::free(block);
}

void movmem(const void* source, void* destination, unsigned count)
{
    if (count > 0) {
        std::memmove(destination, source, count);
    }
}

}  // namespace dos
