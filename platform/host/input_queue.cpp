// The keyboard buffer, scripted input waiting for its time, and the polls
// and waits through which the program lets time pass.
//
// A poll costs no time, real or virtual: time passes only in the program's
// waits, which last exactly their length. A screen that polls without
// waiting is recognised by its polls: once it has polled many times in a
// row and nothing came in, it has nothing to do until the next input, so
// the window blocks on the window system's events until something is due,
// and the virtual clock jumps straight to the next scripted event.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/host/internal.h"
#include "platform/host/layer.h"

namespace host::layer {

namespace {

std::deque<std::uint8_t> key_buffer;
std::deque<input_event> pending;
// The last scripted press: when it was due, and its buttons.
std::uint64_t press_due = 0;
int press_bits = 0;
// When the program last got something: an event came due or a key was read.
std::uint64_t last_input = 0;
// Polls in a row in which nothing came in, and since the last wait.
int fruitless_polls = 0;
// Which waits (bit 0 keys, bit 1 mouse) the program polled since it last
// got something.
int polled_kinds = 0;
std::uint64_t poll_count = 0;
std::uint64_t wait_count = 0;
// Set from signal handlers and read by the window's keeper thread too.
std::atomic<bool> interrupt_flag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "safe to set in a signal handler");
// The run is ending: no more serving at checkpoints.
bool ending = false;
// Real time the window took in the polls since the last wait (or the last
// idle block), showing what was drawn and asking for events. On the
// machine it stands in for, the screen shows what is drawn at no cost, so
// the next wait is that much shorter and the program's rhythm stays its
// own.
std::chrono::steady_clock::duration poll_overhead{};
// At most this much is taken off a wait: a showing takes a few
// milliseconds, and a pointer moved for long between two waits must not
// swallow the second.
constexpr std::chrono::steady_clock::duration most_overhead_taken = std::chrono::milliseconds(10);

void apply(const input_event& e)
{
    switch (e.kind) {
    case event_kind::key:
        push_key(e.a);
        break;
    case event_kind::move:
        mouse_device_move(e.a, e.b);
        break;
    case event_kind::down:
        press_due = e.due;
        press_bits = e.a;
        mouse_device_buttons(mouse_device_button_state() | e.a);
        break;
    case event_kind::up:
        mouse_device_buttons(mouse_device_button_state() & ~e.a);
        break;
    case event_kind::shot:
        if (!save_screenshot(e.path, "shot")) {
            note_failed_output();
        }
        break;
    }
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

// Takes in the display's input and shows the screen when it changed:
// true when something new came in.
bool serve_display()
{
    note_served();
    if (!adapter_open()) {
        return false;
    }
    const bool fresh = adapter().pump();
    adapter().present();
    return fresh;
}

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

// Sleeps on the display's events; the keeper knows the program is not
// working meanwhile.
void block(std::uint64_t ms)
{
    set_blocked(true);
    adapter().block(ms);
    set_blocked(false);
}

bool is_mouse_event(const input_event& e)
{
    return e.kind == event_kind::move || e.kind == event_kind::down || e.kind == event_kind::up;
}

// A scripted event held back as the window holds one: a due release in
// the same millisecond as its press (as --record writes a click that was
// over within one) while the program has not yet seen the press
// (mouse_release_waits), and the mouse events after it; *held says whether
// one was held before e. A release that comes later comes at its time.
bool waits(const input_event& e, bool* held)
{
    *held = *held || (e.kind == event_kind::up && e.due == press_due && (e.a & press_bits) != 0 &&
                      e.due <= clock_now() && mouse_release_waits(e.a));
    return *held && is_mouse_event(e);
}

// The first scripted event that can come in; nullptr when none is left
// but those that wait for the program to look at the mouse.
const input_event* next_event()
{
    bool held = false;
    for (const input_event& e : pending) {
        if (!waits(e, &held)) {
            return &e;
        }
    }
    return nullptr;
}

// Milliseconds until the next scripted event, or `limit` when none comes
// sooner.
std::uint64_t until_next_event(std::uint64_t limit)
{
    const input_event* next = next_event();
    if (next == nullptr) {
        return limit;
    }
    const std::uint64_t now = clock_now();
    return next->due <= now ? 0 : std::min(limit, next->due - now);
}

// The program only polls and nothing came in for a while: nothing changes
// until the next input.
void idle()
{
    if (clock_is_virtual()) {
        if (next_event() == nullptr) {
            // It would have polled in vain for as long as a run may wait.
            if (clock_now() < last_input + stuck_after_ms) {
                clock_advance(last_input + stuck_after_ms - clock_now());
            }
            give_up_waiting();
        }
        clock_advance(until_next_event(0xFFFFFFFFu));
        return;
    }
    if (adapter_open()) {
        block(until_next_event(idle_wake_ms));
    }
}

}  // namespace

void push_key(int code)
{
    record_key(code);
    if (code & extended) {
        key_buffer.push_back(0);
        key_buffer.push_back(static_cast<std::uint8_t>(code & 0xFF));
    } else {
        key_buffer.push_back(static_cast<std::uint8_t>(code & 0xFF));
    }
}

bool key_waiting()
{
    return !key_buffer.empty();
}

int take_key_byte()
{
    int code = key_buffer.front();
    key_buffer.pop_front();
    last_input = clock_now();
    return code;
}

void reset_input()
{
    key_buffer.clear();
    pending.clear();
    press_due = 0;
    press_bits = 0;
    last_input = 0;
    fruitless_polls = polled_kinds = 0;
    poll_count = wait_count = 0;
    interrupt_flag = false;
    ending = false;
    work_due = false;
}

void schedule(const std::vector<input_event>& events)
{
    for (const auto& e : events) {
        auto at = std::upper_bound(pending.begin(), pending.end(), e.due,
                                   [](std::uint64_t due, const input_event& p) { return due < p.due; });
        pending.insert(at, e);
    }
}

bool apply_due_events()
{
    bool any = false;
    bool held = false;
    for (auto at = pending.begin(); at != pending.end() && at->due <= clock_now();) {
        if (waits(*at, &held)) {
            ++at;
            continue;
        }
        const input_event e = *at;
        at = pending.erase(at);
        apply(e);
        any = true;
        last_input = clock_now();
    }
    return any;
}

void request_interrupt()
{
    interrupt_flag = true;
    work_due = true;
    wake_up();
}

void note_ending()
{
    ending = true;
}

void serve_during_work()
{
    work_due = false;
    if (ending) {
        return;
    }
    serve_display();
    honour_interrupt();
}

bool interrupt_requested()
{
    return interrupt_flag;
}

std::uint64_t polls_made()
{
    return poll_count;
}

std::uint64_t waits_made()
{
    return wait_count;
}

void honour_interrupt()
{
    if (interrupt_flag) {
        interrupted();
    }
}

void poll(wait_kind kind)
{
    ++poll_count;
    const bool timed = adapter_open() && !clock_is_virtual();
    const auto served_from = timed ? real_now() : std::chrono::steady_clock::time_point{};
    bool fresh = serve_display();
    if (timed) {
        poll_overhead += real_now() - served_from;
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
    if (clock_is_virtual() && next_event() == nullptr && clock_now() - last_input >= stuck_after_ms) {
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
    if (clock_is_virtual()) {
        // Events due during the wait come in one by one at their own times,
        // so a press and release within the wait both count.
        const std::uint64_t end = clock_now() + ms;
        for (const input_event* next = next_event(); next != nullptr && next->due <= end; next = next_event()) {
            clock_advance(next->due > clock_now() ? next->due - clock_now() : 0);
            apply_due_events();
        }
        clock_advance(end - clock_now());
        return;
    }
    // Real time: asleep until the end, woken by the window's events (taken
    // in at once), the scripted ones and the screen's refresh.
    const auto length = std::chrono::steady_clock::duration(std::chrono::milliseconds(ms));
    const auto end = real_now() + length - std::min({poll_overhead, length, most_overhead_taken});
    poll_overhead = {};
    for (;;) {
        serve_display();
        honour_interrupt();
        apply_due_events();
        const auto left = end - real_now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return;
        }
        // Whole milliseconds, rounded up: never short of the end.
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const std::uint64_t timeout = until_next_event(static_cast<std::uint64_t>(left_ms));
        if (adapter_open()) {
            block(timeout);
        } else {
            wait_for_wakeup(timeout);
        }
    }
}

}  // namespace host::layer
