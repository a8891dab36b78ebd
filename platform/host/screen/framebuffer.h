// The EGA screen behind gfx.h: 640 x 350 pixels of 16 colours, the palette
// and the state initgraph sets and the drawing operations read.
#pragma once

#include <cstdint>

#include "platform/gfx.h"

namespace host::layer {

extern std::uint8_t screen[gfx::screen_height][gfx::screen_width];
// Set by every write to the screen; cleared when the display shows it.
extern bool screen_changed;

struct rgb {
    std::uint8_t r, g, b;
};
extern const rgb ega_palette[16];

inline bool on_screen(int x, int y)
{
    return x >= 0 && y >= 0 && x < gfx::screen_width && y < gfx::screen_height;
}
inline void plot(int x, int y, int colour)
{
    if (on_screen(x, y)) {
        screen[y][x] = static_cast<std::uint8_t>(colour & 15);
        screen_changed = true;
    }
}

// What initgraph sets and the drawing operations read.
struct graphics_state {
    int colour;
    int fill_pattern;
    int fill_colour;
    int x, y;     // current position
    bool active;  // between initgraph and closegraph
};
extern graphics_state graphics;

// Black screen, state as after initgraph but not active.
void reset_screen();
// The colour the current fill style gives pixel (x, y).
int fill_colour_at(int x, int y);

}  // namespace host::layer
