// The display adapters (the headless one and the window) as one table of
// operations, and the one the run uses.
#pragma once

#include <cstdint>
#include <string>

namespace host::layer {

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

}  // namespace host::layer
