// The clocks, and the polls and waits through which the program lets time
// pass on them.
//
// The headless machine's clock is virtual: it jumps over a wait, and over
// the time an idle screen has nothing to do, straight to the next scripted
// event. A window's clock is real: a wait sleeps on the window system's
// events, and an idle screen blocks until something is due.
#include "platform/host/input/time_model.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/host.h"
#include "platform/host/display/display.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/input_record.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/wakeup.h"
#include "platform/host/machine/console.h"
#include "platform/host/screen/text_record.h"

namespace host::layer {

namespace {

using duration = std::chrono::steady_clock::duration;

// Polls in a row in which nothing came in, and since the last wait.
int fruitless_polls = 0;
// Which waits (bit 0 keys, bit 1 mouse) the program polled since it last
// got something.
int polled_kinds = 0;
std::uint64_t poll_count = 0;
std::uint64_t wait_count = 0;
// Real time the window took in the polls since the last wait (or the last
// idle block), showing what was drawn and asking for events. On the
// machine it stands in for, the screen shows what is drawn at no cost, so
// the next wait is that much shorter (by most_overhead_taken at most) and
// the program's rhythm stays its own. The virtual clock does not move
// meanwhile, so there it is always nothing.
duration poll_overhead{};

// The clock of the headless machine: only the program moves it.
class virtual_time final : public clock {
public:
    void reset() override
    {
        now_ = 0;
    }
    duration elapsed() override
    {
        return std::chrono::milliseconds(now_);
    }
    void pass(std::uint64_t ms) override
    {
        now_ += ms;
    }
    void look_out() override {}
    void idle(std::uint64_t ms) override
    {
        now_ += std::min<std::uint64_t>(ms, 0xFFFFFFFFu);
    }
    bool scripted_only() const override
    {
        return true;
    }

private:
    std::uint64_t now_ = 0;
};

virtual_time headless_clock;
real_time steady_clock_time(std::chrono::steady_clock::now);
clock* real_clock = &steady_clock_time;
bool is_virtual = true;

clock& the_clock()
{
    return is_virtual ? static_cast<clock&>(headless_clock) : *real_clock;
}

// Sleeps on the display's events; the keeper knows the program is not
// working meanwhile.
void block(std::uint64_t ms)
{
    set_blocked(true);
    adapter().block(ms);
    set_blocked(false);
}

// Takes in the display's input and shows the screen when it changed:
// true when something new came in.
bool serve_display()
{
    if (!adapter_open()) {
        return false;
    }
    // Only a window has a keeper thread to tell.
    note_served();
    const bool fresh = adapter().pump();
    adapter().present();
    return fresh;
}

[[noreturn]] void give_up_waiting()
{
    const bool keys = (polled_kinds & 1) != 0;
    const bool mouse = (polled_kinds & 2) != 0;
    const char* wait = keys && mouse ? "a key or mouse wait" : mouse ? "a mouse wait" : "a key wait";
    const std::string screen = screen_description();
    std::fprintf(stderr, "qninst: no more input: stuck in %s for 60 s (at %llu ms)%s%s\n", wait,
                 static_cast<unsigned long long>(clock_now()), screen.empty() ? "" : " on ", screen.c_str());
    end_run(3);
}

// The program only polls and nothing came in for a while: nothing changes
// until the next input.
void idle()
{
    clock& c = the_clock();
    if (c.scripted_only() && !event_coming()) {
        // It would have polled in vain for as long as a run may wait.
        const std::uint64_t stuck_at = last_input_at() + stuck_after_ms;
        if (clock_now() < stuck_at) {
            c.pass(stuck_at - clock_now());
        }
        give_up_waiting();
    }
    c.idle(until_next_event(UINT64_MAX));
}

}  // namespace

// ---- The clocks. ----

real_time::real_time(time_source source) : source_(source), start_(source()) {}

void real_time::reset()
{
    start_ = source_();
}

duration real_time::elapsed()
{
    return source_() - start_;
}

void real_time::pass(std::uint64_t ms)
{
    if (adapter_open()) {
        block(ms);
    } else {
        wait_for_wakeup(ms);
    }
}

void real_time::look_out()
{
    serve_display();
    honour_interrupt();
}

void real_time::idle(std::uint64_t ms)
{
    if (adapter_open()) {
        block(std::min(ms, idle_wake_ms));
    }
}

bool real_time::scripted_only() const
{
    return false;
}

void reset_clock(bool virtual_time)
{
    is_virtual = virtual_time;
    the_clock().reset();
    poll_overhead = {};
}

void use_real_clock(clock* replacement)
{
    real_clock = replacement != nullptr ? replacement : &steady_clock_time;
    real_clock->reset();
}

std::uint64_t clock_now()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(the_clock().elapsed()).count());
}

// ---- Polls and waits. ----

void reset_waiting()
{
    fruitless_polls = polled_kinds = 0;
    poll_count = wait_count = 0;
    poll_overhead = {};
    forget_interrupt();
    work_due = false;
}

std::uint64_t polls_made()
{
    return poll_count;
}

std::uint64_t waits_made()
{
    return wait_count;
}

bool held_long_enough(std::uint64_t polls, std::uint64_t waits)
{
    return waits_made() > waits || polls_made() >= polls + hold_polls;
}

void serve_during_work()
{
    work_due = false;
    if (run_ending()) {
        return;
    }
    serve_display();
    honour_interrupt();
}

void poll(wait_kind kind)
{
    ++poll_count;
    const bool timed = adapter_open();
    const duration served_from = timed ? the_clock().elapsed() : duration{};
    bool fresh = serve_display();
    if (timed) {
        poll_overhead += the_clock().elapsed() - served_from;
    }
    honour_interrupt();
    record_pass();
    fresh = apply_due_events() || fresh;
    polled_kinds |= kind == wait_kind::key ? 1 : 2;
    if (kind == wait_kind::key) {
        fresh = fresh || key_waiting();
    }
    if (fresh) {
        fruitless_polls = 0;
        polled_kinds = kind == wait_kind::key ? 1 : 2;
        return;
    }
    // A screen that waits between its polls (the text field) lets virtual
    // time pass; one that never does is caught below by its polls.
    if (the_clock().scripted_only() && !event_coming() && clock_now() - last_input_at() >= stuck_after_ms) {
        give_up_waiting();
    }
    if (++fruitless_polls < idle_after_polls) {
        return;
    }
    fruitless_polls = 0;
    idle();
    // Waiting idle for input, the program was not on its way to a wait:
    // the window's time before it is nobody's.
    poll_overhead = {};
    apply_due_events();
    honour_interrupt();
}

void wait_ms(std::uint64_t ms)
{
    ++wait_count;
    fruitless_polls = 0;
    const duration length = std::chrono::milliseconds(ms);
    const duration end = the_clock().elapsed() + length - std::min({poll_overhead, length, most_overhead_taken});
    poll_overhead = {};
    // Events due during the wait come in one by one at their own times, so
    // a press and release within the wait both count; the window's events
    // are taken in as they come.
    for (;;) {
        the_clock().look_out();
        apply_due_events();
        const duration left = end - the_clock().elapsed();
        if (left <= duration::zero()) {
            return;
        }
        // Whole milliseconds, rounded up: never short of the end.
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        the_clock().pass(until_next_event(static_cast<std::uint64_t>(left_ms)));
    }
}

}  // namespace host::layer

namespace host {

std::uint64_t now_ms()
{
    return layer::clock_now();
}

}  // namespace host
