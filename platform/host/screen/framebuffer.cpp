// The 640 x 350 screen of palette indices, the default EGA palette and the
// drawing state the graphics operations share.
#include "platform/host/screen/framebuffer.h"

#include "platform/host/screen/text_record.h"

#include <cstring>

namespace host::layer {

std::uint8_t screen[gfx::screen_height][gfx::screen_width];
bool screen_changed = true;

const rgb ega_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

graphics_state graphics;

void reset_screen()
{
    std::memset(screen, 0, sizeof screen);
    forget_texts();
    screen_changed = true;
    graphics = {15, gfx::SOLID_FILL, 15, 0, 0, false};
}

int fill_colour_at(int x, int y)
{
    // Hatch rows top to bottom, most significant bit leftmost.
    static const std::uint8_t hatch[8] = {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88};
    switch (graphics.fill_pattern) {
    case gfx::EMPTY_FILL:
        return 0;
    case gfx::HATCH_FILL:
        return (hatch[y & 7] & (0x80 >> (x & 7))) ? graphics.fill_colour : 0;
    default:
        return graphics.fill_colour;
    }
}

}  // namespace host::layer
