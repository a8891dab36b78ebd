// The machine's clock: virtual milliseconds for the headless adapter, which
// move only when the program waits or polls, or the wall clock for the
// window.
#include <chrono>

#include "platform/host/layer.h"

namespace host::layer {

namespace {

bool is_virtual = true;
std::uint64_t virtual_now = 0;
real_clock real_source = nullptr;  // nullptr: the steady clock
std::chrono::steady_clock::time_point real_start = std::chrono::steady_clock::now();

}  // namespace

void use_real_clock(real_clock now)
{
    real_source = now;
    real_start = real_now();
}

std::chrono::steady_clock::time_point real_now()
{
    return real_source != nullptr ? real_source() : std::chrono::steady_clock::now();
}

void reset_clock(bool virtual_time)
{
    is_virtual = virtual_time;
    virtual_now = 0;
    real_start = real_now();
}

bool clock_is_virtual()
{
    return is_virtual;
}

std::uint64_t clock_now()
{
    if (is_virtual) {
        return virtual_now;
    }
    auto elapsed = real_now() - real_start;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void clock_advance(std::uint64_t ms)
{
    if (is_virtual) {
        virtual_now += ms;
    }
}

}  // namespace host::layer

namespace host {

std::uint64_t now_ms()
{
    return layer::clock_now();
}

}  // namespace host
