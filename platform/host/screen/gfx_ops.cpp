// The drawing operations of gfx.h over the framebuffer: colours and fill
// styles, bars, rectangles, lines, text, flood fill and single pixels.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/host/dos/checkpoint.h"
#include "platform/host/screen/font_cp437.h"
#include "platform/host/screen/framebuffer.h"
#include "platform/host/screen/text_record.h"

namespace gfx {

using host::layer::graphics;
using host::layer::plot;

void setcolor(int colour)
{
    graphics.colour = colour & 15;
}

int getcolor()
{
    return graphics.colour;
}

void setfillstyle(int pattern, int colour)
{
    graphics.fill_pattern = pattern;
    graphics.fill_colour = colour & 15;
}

void bar(int left, int top, int right, int bottom)
{
    host::layer::checkpoint();
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, screen_width - 1);
    bottom = std::min(bottom, screen_height - 1);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            plot(x, y, host::layer::fill_colour_at(x, y));
        }
    }
}

void rectangle(int left, int top, int right, int bottom)
{
    host::layer::checkpoint();
    line(left, top, right, top);
    line(left, bottom, right, bottom);
    line(left, top, left, bottom);
    line(right, top, right, bottom);
}

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
long long scaled(long long a, long long b, long long c)
{
    // The rounding below needs a positive divisor: a line drawn right to
    // left or bottom to top would otherwise miss its far end.
    if (c < 0) {
        a = -a;
        c = -c;
    }
    long long product = a * b;
    long long half = c / 2;
    return product >= 0 ? (product + half) / c : -((-product + half) / c);
}

// One pixel per step of the major axis, from one end to the other; the
// minor axis follows. swapped: the major axis is y. Only the steps that can
// land on the screen are walked, so far-off end points cost nothing.
void walk_line(long long major1, long long minor1, long long major2, long long minor2, bool swapped)
{
    const long long major_size = swapped ? screen_height : screen_width;
    const long long minor_size = swapped ? screen_width : screen_height;
    const long long from = std::max<long long>(std::min(major1, major2), 0);
    const long long to = std::min<long long>(std::max(major1, major2), major_size - 1);
    for (long long major = from; major <= to; ++major) {
        const long long minor = minor1 + scaled(major - major1, minor2 - minor1, major2 - major1);
        if (minor >= 0 && minor < minor_size) {
            const long long x = swapped ? minor : major;
            const long long y = swapped ? major : minor;
            plot(static_cast<int>(x), static_cast<int>(y), graphics.colour);
        }
    }
}

}  // namespace

void line(int x1, int y1, int x2, int y2)
{
    host::layer::checkpoint();
    if (x1 == x2 && y1 == y2) {
        plot(x1, y1, graphics.colour);
    } else if (std::llabs(static_cast<long long>(x2) - x1) >= std::llabs(static_cast<long long>(y2) - y1)) {
        walk_line(x1, y1, x2, y2, false);
    } else {
        walk_line(y1, x1, y2, x2, true);
    }
}

void moveto(int x, int y)
{
    graphics.x = x;
    graphics.y = y;
}

int getx()
{
    return graphics.x;
}

int gety()
{
    return graphics.y;
}

void outtext(const char* text)
{
    host::layer::checkpoint();
    host::layer::note_text(text, graphics.x, graphics.y, graphics.colour);
    for (const char* c = text; *c != '\0'; ++c) {
        const std::uint8_t* glyph = host::layer::font_8x8[static_cast<unsigned char>(*c)];
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (glyph[row] & (0x80 >> column)) {
                    plot(graphics.x + column, graphics.y + row, graphics.colour);
                }
            }
        }
        graphics.x += 8;
    }
}

void floodfill(int x, int y, int border)
{
    // The region is found first and painted afterwards, so fill pixels that
    // happen to have the border colour cannot cut it short.
    using host::layer::on_screen;
    using host::layer::screen;
    border &= 15;
    if (!on_screen(x, y) || screen[y][x] == border) {
        return;
    }
    std::vector<bool> inside(static_cast<std::size_t>(screen_width) * screen_height, false);
    std::vector<std::pair<int, int>> pending{{x, y}};
    std::vector<std::pair<int, int>> region;
    inside[static_cast<std::size_t>(y) * screen_width + x] = true;
    while (!pending.empty()) {
        auto [px, py] = pending.back();
        pending.pop_back();
        region.emplace_back(px, py);
        const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
        for (const auto& n : next) {
            if (!on_screen(n[0], n[1]) || screen[n[1]][n[0]] == border) {
                continue;
            }
            std::size_t index = static_cast<std::size_t>(n[1]) * screen_width + n[0];
            if (inside[index]) {
                continue;
            }
            inside[index] = true;
            pending.emplace_back(n[0], n[1]);
        }
    }
    for (const auto& [px, py] : region) {
        plot(px, py, host::layer::fill_colour_at(px, py));
    }
}

int getpixel(int x, int y)
{
    return host::layer::on_screen(x, y) ? host::layer::screen[y][x] : 0;
}

void putpixel(int x, int y, int colour)
{
    plot(x, y, colour);
}

}  // namespace gfx
