// The keys waiting for getch and the scripted events waiting for their time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::layer {

// getch codes: a character, or 0x100 | scan code for an extended key.
constexpr int extended = 0x100;
void push_key(int code);
bool key_waiting();
int take_key_byte();

enum class event_kind { key, move, down, up, shot };
struct input_event {
    std::uint64_t due;  // on clock_now()'s scale
    event_kind kind;
    int a, b;          // key code; x, y; button bits
    std::string path;  // shot
};
void reset_input();
// Adds events in time order; events due at the same time keep their order.
void schedule(const std::vector<input_event>& events);
// Applies every event that is due; true when one was.
bool apply_due_events();
// Whether a scripted event can still come in (one that waits for the
// program to look at the mouse cannot by itself).
bool event_coming();
// Milliseconds until the next scripted event that can come in, or `limit`
// when none comes sooner.
std::uint64_t until_next_event(std::uint64_t limit);
// When the program last got something: an event came due or a key was read.
std::uint64_t last_input_at();

}  // namespace host::layer
