// The keyboard buffer, scripted input waiting for its time, and the polls
// and waits through which the program lets time pass.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>

#include "platform/host/layer.h"

namespace host::layer {

namespace {

// What a fruitless poll in real time gives away: short enough not to be
// felt, long enough that an idle screen costs next to nothing.
constexpr auto idle_yield = std::chrono::microseconds(1500);

std::deque<std::uint8_t> key_buffer;
std::deque<input_event> pending;
// When the program last got something: an event came due or a key was read.
std::uint64_t last_input = 0;
// Which polls the program made in its last second of waiting.
std::uint64_t last_key_poll = 0;
std::uint64_t last_mouse_poll = 0;
bool polled_keys = false;
bool polled_mouse = false;
volatile std::sig_atomic_t interrupt_flag = 0;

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
        mouse_device_buttons(mouse_device_button_state() | e.a);
        break;
    case event_kind::up:
        mouse_device_buttons(mouse_device_button_state() & ~e.a);
        break;
    case event_kind::shot:
        save_screenshot(e.path, "shot");
        break;
    }
}

[[noreturn]] void give_up_waiting()
{
    std::uint64_t now = clock_now();
    bool keys = polled_keys && now - last_key_poll <= 1000;
    bool mouse = polled_mouse && now - last_mouse_poll <= 1000;
    const char* wait = keys && mouse ? "a key or mouse wait" : mouse ? "a mouse wait" : "a key wait";
    std::fprintf(stderr, "qninst: no more input: stuck in %s for 60 s (at %llu ms)\n", wait,
                 static_cast<unsigned long long>(now));
    end_run(3);
}

// Takes in the display's input and shows the screen when it changed:
// true when something new came in.
bool serve_display()
{
    if (!adapter_open()) return false;
    const bool fresh = adapter().pump();
    adapter().present();
    return fresh;
}

[[noreturn]] void interrupted()
{
    gfx::closegraph();
    std::fputs("qninst: installation interrupted\n", stderr);
    end_run(1);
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
    last_input = last_key_poll = last_mouse_poll = 0;
    polled_keys = polled_mouse = false;
    interrupt_flag = 0;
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
    while (!pending.empty() && pending.front().due <= clock_now()) {
        input_event e = pending.front();
        pending.pop_front();
        apply(e);
        any = true;
        last_input = clock_now();
    }
    return any;
}

void request_interrupt()
{
    interrupt_flag = 1;
}

void honour_interrupt()
{
    if (interrupt_flag) interrupted();
}

void poll(wait_kind kind)
{
    bool fresh = serve_display();
    if (interrupt_flag) interrupted();
    record_pass();
    clock_advance(1);
    fresh = apply_due_events() || fresh;
    std::uint64_t now = clock_now();
    if (kind == wait_kind::key) {
        polled_keys = true;
        last_key_poll = now;
        fresh = fresh || key_waiting();
    } else {
        polled_mouse = true;
        last_mouse_poll = now;
    }
    if (clock_is_virtual()) {
        if (!fresh && pending.empty() && now - last_input >= stuck_after_ms) give_up_waiting();
    } else if (!fresh) {
        std::this_thread::sleep_for(idle_yield);
    }
}

void wait_ms(std::uint64_t ms)
{
    if (clock_is_virtual()) {
        // Events due during the wait come in one by one at their own times,
        // so a press and release within the wait both count.
        std::uint64_t end = clock_now() + ms;
        while (!pending.empty() && pending.front().due <= end) {
            clock_advance(pending.front().due > clock_now() ? pending.front().due - clock_now() : 0);
            apply_due_events();
        }
        clock_advance(end - clock_now());
        return;
    }
    std::uint64_t end = clock_now() + ms;
    for (;;) {
        serve_display();
        apply_due_events();
        std::uint64_t now = clock_now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::uint64_t>(end - now, 4)));
    }
}

}  // namespace host::layer
