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
#include "platform/host/input/input_queue.h"
#include "platform/host/input/input_record.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/mouse_driver.h"
#include "platform/host/input/script.h"
#include "platform/host/input/wakeup.h"
#include "platform/host/screen/font_cp437.h"
#include "platform/host/screen/framebuffer.h"
#include "platform/host/screen/png_file.h"
#include "platform/host/screen/text_record.h"

namespace host::layer {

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
