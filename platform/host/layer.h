// The pieces of the host layer behind gfx.h, dos.h (keyboard, time,
// console, interrupts) and host.h, and how they call each other. Nothing
// outside platform/host and the platform tests includes this.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/screen/font_cp437.h"
#include "platform/host/screen/framebuffer.h"
#include "platform/host/screen/png_file.h"
#include "platform/host/screen/text_record.h"

namespace host::layer {

// ---- The fonts (font_cp437.cpp, generated). ----

// The character code of a code point, -1 when the character set lacks it.
int cp437_from_unicode(std::uint32_t code_point);
// One UTF-8 sequence from text[*at], advancing *at past it; -1 when
// malformed (script.cpp).
long next_code_point(const std::string& text, std::size_t* at);

// ---- Time. ----

// The clock, the polls and waits, and the timing constants: time_model.h.

// ---- The mouse (mouse_driver.cpp). ----

void reset_mouse(bool present);
bool mouse_present();
// The device: the pointer follows it within the driver's range.
void mouse_device_move(int x, int y);
// Bit 0 left, bit 1 right, bit 2 middle; releases are counted.
void mouse_device_buttons(int state);
// How often the program has read the buttons (driver functions 3, 5, 6).
std::uint64_t mouse_reads();
// Whether the release of the buttons `bits` must wait: the device keeps a
// press down until the program has read it and then waited, or polled for
// more than a pass of any screen's loop. The window and the scripted input
// hold such a release, and the mouse events after it, until it may go.
bool mouse_release_waits(int bits);
int mouse_device_button_state();
bool pointer_visible();
int pointer_x();
int pointer_y();

// ---- Keys and scripted input (input_queue.cpp, script.cpp). ----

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

// Parses script text into events due from `start`; false with "line N: ...".
bool parse_script(const std::string& text, std::uint64_t start, std::vector<input_event>* events, std::string* error);
// Parses the characters of a key line ({Enter} ...) into getch codes.
bool parse_keys(const std::string& text, std::vector<int>* codes, std::string* error);
// The text of a key line that gives the getch code: its {Name}, the
// character (UTF-8), or {#N} for a key byte without either.
std::string key_text(int code);

// ---- Recording the input (input_record.cpp). ----

// What reaches the keyboard and the mouse device, noted for --record; each
// does nothing unless a recording is on. A pointer move is noted only when
// a hit test can see it: before a button changes, and at a poll while a
// button is held (the last position of the pass).
void record_key(int code);
void record_move(int x, int y);
void record_buttons(int old_state, int new_state);
void record_pass();

// ---- Interruption (interruption.cpp). ----

// From a signal handler or a window close: the next poll or wait ends the
// run. Safe in a signal handler: it also wakes a blocked wait.
void request_interrupt();
bool interrupt_requested();
// Ends the run as interrupted when an interrupt is pending, as a poll
// would; for the places that stand in for a poll (an answered screen).
void honour_interrupt();
// From here on the run only ends: checkpoints serve nothing.
void note_ending();
bool run_ending();
// No interrupt pending, the run not ending (at the machine's reset).
void forget_interrupt();

// ---- Waking a blocked wait, and long work (wakeup.cpp). ----

// Async-signal-safe: makes wakeup_fd readable.
void wake_up();
// Readable after wake_up; -1 if the pipe could not be made.
int wakeup_fd();
// Sleeps up to ms or until woken; takes the wake-up in.
void wait_for_wakeup(std::uint64_t ms);

// The keeper thread of the window: every 1000 / work_fps ms while the
// program is neither polling nor blocked, it sets work_due; a wake-up
// with an interrupt pending calls relay (from that thread).
void start_keeper(void (*relay)());
void stop_keeper();
// The program blocks (true) or goes on (false); it was served just now.
void set_blocked(bool blocked);
void note_served();

// ---- Display adapters (display_headless.cpp, display_window.cpp). ----

constexpr int text_columns = 80, text_rows = 25;  // the text screen

struct adapter_ops {
    bool (*open)(std::string* error);  // can it show a screen at all
    void (*enter_graphics)();
    void (*leave_graphics)();
    // Takes in pending input; true when something new came in.
    bool (*pump)();
    // Shows the screen when it or the pointer changed, at most once a refresh.
    void (*present)();
    // The program moved the pointer (driver function 4): the device follows.
    void (*warp_pointer)(int x, int y);
    // Sleeps until an event comes, a wake-up, a due refresh or ms pass.
    void (*block)(std::uint64_t ms);
    // The run ends in text mode: shows the text screen until a key, a
    // click or a close.
    void (*show_text)(const std::uint8_t cells[text_rows][text_columns]);
    void (*close)();
};
extern const adapter_ops headless_adapter;
extern const adapter_ops window_adapter;
const adapter_ops& adapter();
// For tests: a window of the test's own in place of the chosen adapter, on
// real time, until the next use_adapter.
void use_test_window(const adapter_ops* ops);
// Opens the chosen adapter once; later calls report the first result.
bool open_adapter(std::string* error);
bool adapter_open();
void close_adapter();
int window_scale();
bool window_aspect();

// ---- The text screen (console.cpp). ----

// What printf wrote since the last clrscr, as an 80 x 25 text screen shows
// it (characters of the PC set, blanks elsewhere); false when nothing was.
bool text_screen(std::uint8_t cells[text_rows][text_columns]);
// Draws the cells over the whole screen as the EGA's text mode shows them:
// light grey on black, each character cell 8 x 14 pixels in its 8 x 14 glyph.
void draw_text_screen(const std::uint8_t cells[text_rows][text_columns]);

// ---- Ending (console.cpp). ----

// Writes the outputs out (saved answers, recording, --shot, the log's
// last line) and ends the process; a code of 0 becomes 1 when any output
// of the run could not be written.
[[noreturn]] void end_run(int code);
// An output the run writes as it goes (a script's shot) failed; it was
// said on standard error.
void note_failed_output();
// A line for standard error once standard output is written out at the
// end; the same line twice is said once. Forgotten at a reset.
void say_at_end(const std::string& line);
// The text of a message box the user has just closed. When the run ends
// with a non-zero code before any further poll or wait, the text screen
// shows it below the printed lines (standard output does not).
void note_message(const char* text);
void forget_last_words();

}  // namespace host::layer
