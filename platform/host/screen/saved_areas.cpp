// Saved screen rectangles (getimage, putimage): a header of width - 1 and
// height - 1 as little-endian words, then per row four bit planes of
// ceil(width / 8) bytes each, plane 0 first, leftmost pixel in bit 7.
#include <algorithm>
#include <cstring>

#include "platform/host/screen/framebuffer.h"

namespace gfx {

namespace {

struct extent {
    int left, top, width, height;
};

// Puts the corners in order. Both corners belong to the rectangle, hence the + 1: left 10 and
// right 3 become left 3 and width 8.
extent normalised(int left, int top, int right, int bottom)
{
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Keeps only the low 16 bits of value; 639 is stored as 7F 02.
void put_word(std::uint8_t* at, unsigned value)
{
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

unsigned get_word(const std::uint8_t* at)
{
    return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8;
}

}  // namespace

unsigned imagesize(int left, int top, int right, int bottom)
{
    extent e = normalised(left, top, right, bottom);
    return image_bytes(e.width, e.height);
}

// buffer must have room for what imagesize() returns for the same corners. Pixels off the screen
// are saved as colour 0, because getpixel() gives 0 there.
void getimage(int left, int top, int right, int bottom, void* buffer)
{
    extent e = normalised(left, top, right, bottom);
    auto* out = static_cast<std::uint8_t*>(buffer);
    put_word(out, static_cast<unsigned>(e.width - 1));
    put_word(out + 2, static_cast<unsigned>(e.height - 1));
    // Rounded up to whole bytes: a width of 9 takes 2 bytes a plane, so 8 for the row.
    const int row_bytes = (e.width + 7) / 8;
    std::uint8_t* plane_row = out + 4;
    // Cleared first because the loop only sets bits; what the buffer held before would otherwise
    // show through.
    std::memset(plane_row, 0, image_bytes(e.width, e.height) - 4);
    for (int row = 0; row < e.height; ++row) {
        for (int column = 0; column < e.width; ++column) {
            int colour = getpixel(e.left + column, e.top + row);
            for (int plane = 0; plane < 4; ++plane) {
                if (colour & (1 << plane)) {
                    // Column 10 is bit 0x20 of byte 1. Colour 5 sets that bit in planes 0 and 2.
                    plane_row[plane * row_bytes + column / 8] |= static_cast<std::uint8_t>(0x80 >> (column % 8));
                }
            }
        }
        plane_row += 4 * row_bytes;
    }
}

void putimage(int left, int top, const void* buffer, int op)
{
    // For any other op the screen stays as it is and the buffer is not read.
    if (op != COPY_PUT) {
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    // The size comes from the header alone, so buffer must hold a complete image as getimage()
    // lays it out.
    const int width = static_cast<int>(get_word(in)) + 1;
    const int height = static_cast<int>(get_word(in + 2)) + 1;
    const int row_bytes = (width + 7) / 8;
    const std::uint8_t* plane_row = in + 4;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            int colour = 0;
            for (int plane = 0; plane < 4; ++plane) {
                if (plane_row[plane * row_bytes + column / 8] & (0x80 >> (column % 8))) {
                    colour |= 1 << plane;
                }
            }
            // plot() drops pixels off the screen, so an image may hang over an edge.
            host::layer::plot(left + column, top + row, colour);
        }
        plane_row += 4 * row_bytes;
    }
}

}  // namespace gfx
