// The keyboard buffer, and scripted input waiting for its time.
#include "platform/host/input/input_queue.h"

#include <algorithm>
#include <deque>
#include <string>

#include "platform/host/input/input_record.h"
#include "platform/host/input/mouse_driver.h"
#include "platform/host/input/time_model.h"
#include "platform/host/machine/console.h"
#include "platform/host/screen/png_file.h"

namespace host::layer {

namespace {

std::deque<std::uint8_t> key_buffer;
std::deque<input_event> pending;
// The last scripted press: when it was due, and its buttons.
std::uint64_t press_due = 0;
int press_bits = 0;
// When the program last got something: an event came due or a key was read.
std::uint64_t last_input = 0;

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

bool event_coming()
{
    return next_event() != nullptr;
}

std::uint64_t until_next_event(std::uint64_t limit)
{
    const input_event* next = next_event();
    if (next == nullptr) {
        return limit;
    }
    const std::uint64_t now = clock_now();
    return next->due <= now ? 0 : std::min(limit, next->due - now);
}

std::uint64_t last_input_at()
{
    return last_input;
}

}  // namespace host::layer
