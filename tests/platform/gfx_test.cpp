// The drawing operations over the framebuffer: edges, pattern phase,
// clipping, text, flood fill and saved images.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/screen/font_cp437.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Draws through the gfx calls and judges the result by reading the framebuffer back, pixel by
// pixel or as a block. SetUp leaves each test a 640 x 350 screen in colour 0, with initgraph's
// default colour, fill and position. Those settings persist from call to call, so a test sets the
// colour or fill it needs before drawing. Where a test needs a fresh screen midway, it resets the
// machine and calls initgraph again. Stray drawing is caught by counting pixels over the whole
// screen or by checking neighbours just outside a shape.
class Gfx : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        int driver = gfx::EGA, mode = gfx::EGAHI;
        ASSERT_GE(gfx::registerfarbgidriver(gfx::egavga_driver), 0);
        gfx::initgraph(&driver, &mode, "");
    }
    // Pixels differing from colour 0 outside the given rectangle.
    static int marks_outside(int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = 0; y < gfx::screen_height; ++y) {
            for (int x = 0; x < gfx::screen_width; ++x) {
                bool inside = x >= left && x <= right && y >= top && y <= bottom;
                if (!inside && host::pixel(x, y) != 0) {
                    ++count;
                }
            }
        }
        return count;
    }
};

TEST_F(Gfx, InitgraphGivesBlackScreenAndDefaults)
{
    // SetUp has already called initgraph once; the pixel and the moved position give the second
    // call something to undo.
    gfx::putpixel(5, 5, 3);
    gfx::moveto(7, 9);
    int driver = 0, mode = 0;
    gfx::initgraph(&driver, &mode, "");
    EXPECT_EQ(host::pixel(5, 5), 0);
    EXPECT_EQ(gfx::getcolor(), 15);
    EXPECT_EQ(gfx::getx(), 0);
    EXPECT_EQ(gfx::gety(), 0);
    // No fill style has been set since initgraph, so this one-pixel bar shows the default one.
    gfx::bar(0, 0, 0, 0);
    EXPECT_EQ(host::pixel(0, 0), 15) << "solid fill in colour 15";
}

TEST_F(Gfx, BarAndRectangleIncludeAllFourEdges)
{
    gfx::setfillstyle(gfx::SOLID_FILL, 4);
    gfx::moveto(3, 4);
    gfx::bar(10, 20, 30, 40);
    EXPECT_EQ(host::pixel(10, 20), 4);
    EXPECT_EQ(host::pixel(30, 40), 4);
    EXPECT_EQ(marks_outside(10, 20, 30, 40), 0);
    EXPECT_EQ(gfx::getx(), 3) << "bar leaves the current position";
    EXPECT_EQ(gfx::gety(), 4);

    gfx::setcolor(2);
    gfx::rectangle(100, 100, 110, 105);
    for (int x = 100; x <= 110; ++x) {
        EXPECT_EQ(host::pixel(x, 100), 2);
        EXPECT_EQ(host::pixel(x, 105), 2);
    }
    for (int y = 100; y <= 105; ++y) {
        EXPECT_EQ(host::pixel(100, y), 2);
        EXPECT_EQ(host::pixel(110, y), 2);
    }
    EXPECT_EQ(host::pixel(105, 102), 0) << "outline only";
}

TEST_F(Gfx, LinesDrawBothEnds)
{
    gfx::setcolor(9);
    gfx::line(50, 60, 40, 60);
    gfx::line(200, 10, 200, 12);
    gfx::line(300, 300, 310, 305);
    for (int x = 40; x <= 50; ++x) {
        EXPECT_EQ(host::pixel(x, 60), 9);
    }
    EXPECT_EQ(host::pixel(39, 60), 0);
    EXPECT_EQ(host::pixel(51, 60), 0);
    for (int y = 10; y <= 12; ++y) {
        EXPECT_EQ(host::pixel(200, y), 9);
    }
    EXPECT_EQ(host::pixel(300, 300), 9);
    EXPECT_EQ(host::pixel(310, 305), 9);
    // The line spans 11 columns and 6 rows. Counting its whole bounding box gives 11 only if each
    // column got a single pixel; a step drawn as a corner would add one more.
    int on_diagonal = 0;
    for (int x = 300; x <= 310; ++x) {
        for (int y = 300; y <= 305; ++y) {
            on_diagonal += host::pixel(x, y) == 9;
        }
    }
    EXPECT_EQ(on_diagonal, 11) << "one pixel per column of an x-major line";
}

TEST_F(Gfx, SlopedLinesDrawBothEndsInEveryDirection)
{
    struct sloped {
        int x1, y1, x2, y2;
    };
    // The first four lines are wider than tall and the last four taller than wide, each slope
    // drawn from both ends, so either axis leads in both directions.
    const sloped rows[] = {
        {300, 300, 310, 305}, {310, 305, 300, 300}, {310, 300, 300, 305}, {300, 305, 310, 300},
        {100, 100, 103, 110}, {103, 110, 100, 100}, {103, 100, 100, 110}, {100, 110, 103, 100},
    };
    for (const sloped& row : rows) {
        support::reset_machine();
        int driver = 0, mode = 0;
        gfx::initgraph(&driver, &mode, "");
        gfx::setcolor(9);
        gfx::line(row.x1, row.y1, row.x2, row.y2);
        SCOPED_TRACE(testing::Message() << "line " << row.x1 << "," << row.y1 << " to " << row.x2 << "," << row.y2);
        EXPECT_EQ(host::pixel(row.x1, row.y1), 9);
        EXPECT_EQ(host::pixel(row.x2, row.y2), 9);
        int drawn = 0;
        for (int y = 0; y < gfx::screen_height; ++y) {
            for (int x = 0; x < gfx::screen_width; ++x) {
                drawn += host::pixel(x, y) == 9;
            }
        }
        // The longer axis sets the count: 10 steps across or 10 steps down both give 11 pixels.
        // The screen is cleared for each line because the count covers all of it.
        EXPECT_EQ(drawn, 1 + std::max(std::abs(row.x2 - row.x1), std::abs(row.y2 - row.y1)));
    }
}

TEST_F(Gfx, HatchPatternIsLaidFromTheScreenOrigin)
{
    gfx::setfillstyle(gfx::HATCH_FILL, 8);
    gfx::bar(0, 0, 636, 348);
    EXPECT_EQ(host::pixel(0, 0), 8);
    EXPECT_EQ(host::pixel(1, 1), 0);
    EXPECT_EQ(host::pixel(4, 1), 8);
    EXPECT_EQ(host::pixel(5, 4), 8);
    EXPECT_EQ(host::pixel(637, 0), 0) << "outside the bar stays black";
    EXPECT_EQ(host::pixel(0, 349), 0);

    // A bar starting off the pattern grid keeps the screen's phase.
    support::reset_machine();
    int driver = 0, mode = 0;
    gfx::initgraph(&driver, &mode, "");
    gfx::setfillstyle(gfx::HATCH_FILL, 14);
    // If the pattern began at the bar's corner, (3, 3) would be its first pixel, which is set, as
    // (0, 0) was above. Counted from the screen's origin it falls in a gap, while (4, 3) is on a
    // vertical stroke and (5, 8) on a horizontal one.
    gfx::bar(3, 3, 20, 20);
    EXPECT_EQ(host::pixel(3, 3), 0);
    EXPECT_EQ(host::pixel(4, 3), 14);
    EXPECT_EQ(host::pixel(5, 8), 14);
    EXPECT_EQ(host::pixel(5, 9), 0);
}

TEST_F(Gfx, DrawingIsClippedAtTheScreenEdge)
{
    gfx::setfillstyle(gfx::SOLID_FILL, 5);
    gfx::bar(-100, -100, 5, 5);
    gfx::bar(630, 340, 100000, 100000);
    gfx::setcolor(6);
    // The ends are 4000000000 apart, more than a 32-bit int holds, so the clipping must not depend
    // on that difference fitting one.
    gfx::line(-2000000000, 175, 2000000000, 175);
    // All four edges lie off the screen, so the corners keep the bars' colour 5. The text below
    // starts at row 346 and leaves the checked row 345 alone.
    gfx::rectangle(-10, -10, 700, 400);
    gfx::moveto(636, 346);
    gfx::outtext("WW");
    gfx::putpixel(640, 0, 7);
    gfx::putpixel(-1, 10, 7);
    gfx::floodfill(-5, -5, 0);
    EXPECT_EQ(host::pixel(0, 0), 5);
    EXPECT_EQ(host::pixel(639, 345), 5);
    EXPECT_EQ(host::pixel(0, 175), 6);
    EXPECT_EQ(host::pixel(639, 175), 6);
    // The two readers differ off the screen: host::pixel answers -1, gfx::getpixel answers 0.
    EXPECT_EQ(host::pixel(640, 0), -1);
    EXPECT_EQ(gfx::getpixel(-1, 10), 0);
}

TEST_F(Gfx, OuttextSetsOnlyGlyphPixelsAndAdvances)
{
    gfx::setfillstyle(gfx::SOLID_FILL, 7);
    gfx::bar(0, 0, 100, 20);
    gfx::setcolor(4);
    gfx::moveto(10, 5);
    gfx::outtext("I");
    EXPECT_EQ(gfx::getx(), 18);
    EXPECT_EQ(gfx::gety(), 5);
    gfx::setcolor(0);
    gfx::outtext("nstall");
    EXPECT_EQ(gfx::getx(), 18 + 6 * 8);
    // A pixel in its proper cell adds 1, a stray one 1000. The cell of "I" has 64 pixels and the
    // other six cells 384 together, so a single stray breaks the upper bounds.
    int red = 0, black = 0, other = 0;
    for (int y = 0; y <= 20; ++y) {
        for (int x = 0; x <= 100; ++x) {
            int p = host::pixel(x, y);
            bool in_i = x >= 10 && x < 18 && y >= 5 && y < 13;
            bool in_rest = x >= 18 && x < 66 && y >= 5 && y < 13;
            if (p == 4) {
                red += in_i ? 1 : 1000;
            }
            if (p == 0) {
                black += in_rest ? 1 : 1000;
            }
            if (p != 4 && p != 0 && p != 7) {
                ++other;
            }
        }
    }
    EXPECT_GT(red, 0);
    EXPECT_LT(red, 64) << "background pixels of the cell keep their colour";
    EXPECT_GT(black, 0);
    EXPECT_LT(black, 1000);
    EXPECT_EQ(other, 0);
}

// Each character drawn is its glyph in the font table: row 0 on the
// current position's row, bit 7 in its column, glyph pixels in the drawing
// colour and the rest of the cell and its surroundings as they were. The
// glyphs chosen have pixels in the top and bottom rows and the outer
// columns; one cell sits in the screen's bottom right corner.
TEST_F(Gfx, GlyphsAreTheFontTableBitsAtTheCurrentPosition)
{
    struct cell_case {
        unsigned char code;
        int x, y;
    };
    const cell_case cells[] = {
        {0xDB, 0, 0}, {'_', 13, 21}, {'g', 101, 7}, {'W', 250, 173}, {0x19, 371, 300}, {'M', 632, 342},
    };
    const int background = 7, ink = 4;
    for (const cell_case& c : cells) {
        gfx::setfillstyle(gfx::SOLID_FILL, background);
        // The background reaches three pixels beyond the 8 x 8 cell on each side, so ink spilling
        // out of the cell is seen too.
        gfx::bar(c.x - 3, c.y - 3, c.x + 10, c.y + 10);
        gfx::setcolor(ink);
        gfx::moveto(c.x, c.y);
        const char text[2] = {static_cast<char>(c.code), '\0'};
        gfx::outtext(text);
        const std::uint8_t* glyph = host::layer::font_8x8[c.code];
        std::string first_wrong;
        // The limits keep to the screen, since host::pixel gives -1 outside it. The 'M' at (632,
        // 342) ends exactly on (639, 349), so it has no margin to the right or below.
        for (int y = std::max(c.y - 3, 0); y <= std::min(c.y + 10, gfx::screen_height - 1); ++y) {
            for (int x = std::max(c.x - 3, 0); x <= std::min(c.x + 10, gfx::screen_width - 1); ++x) {
                int row = y - c.y, column = x - c.x;
                bool set = row >= 0 && row < 8 && column >= 0 && column < 8 && (glyph[row] & (0x80 >> column)) != 0;
                // Only the first wrong pixel is kept, so a misplaced glyph gives one short
                // message.
                if (first_wrong.empty() && host::pixel(x, y) != (set ? ink : background)) {
                    first_wrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                                  std::to_string(host::pixel(x, y));
                }
            }
        }
        EXPECT_EQ(first_wrong, "") << "character " << static_cast<int>(c.code) << " at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(Gfx, FontCoversTheWholeCharacterSet)
{
    // The close box's arrow and every printable character have pixels;
    // NUL and the space have none.
    auto lit = [](unsigned char code) {
        // Each character gets a fresh screen, with the position at (0, 0) and the colour at 15.
        // That is why the count can look at the top left cell alone.
        support::reset_machine();
        int driver = 0, mode = 0;
        gfx::initgraph(&driver, &mode, "");
        char text[2] = {static_cast<char>(code), '\0'};
        gfx::outtext(text);
        int count = 0;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                count += host::pixel(x, y) == 15;
            }
        }
        return count;
    };
    EXPECT_EQ(lit(' '), 0);
    EXPECT_GT(lit(25), 0);
    EXPECT_GT(lit(9), 0) << "Tab shows its glyph";
    for (int code = 1; code < 256; ++code) {
        // Code 255 is a blank in code page 437, like the space, so neither can be expected to have
        // pixels.
        if (code == ' ' || code == 255) {
            continue;
        }
        EXPECT_GT(lit(static_cast<unsigned char>(code)), 0) << "code " << code;
    }
}

TEST_F(Gfx, FloodfillStopsAtTheBorderColour)
{
    gfx::setcolor(0);
    gfx::setfillstyle(gfx::SOLID_FILL, 7);
    gfx::bar(0, 0, 639, 349);
    gfx::rectangle(100, 100, 200, 150);
    gfx::rectangle(120, 110, 140, 120);
    gfx::putpixel(201, 125, 3);
    gfx::setfillstyle(gfx::SOLID_FILL, 1);
    // The fill starts inside the outer outline and flows around the inner one. The pixel of colour
    // 3 sits one column past the right edge at 200, where a leak would overwrite it.
    gfx::floodfill(101, 101, 0);
    EXPECT_EQ(host::pixel(101, 101), 1);
    EXPECT_EQ(host::pixel(199, 149), 1);
    EXPECT_EQ(host::pixel(130, 115), 7) << "inside the inner outline";
    EXPECT_EQ(host::pixel(100, 100), 0);
    EXPECT_EQ(host::pixel(99, 99), 7) << "outside the outer outline";
    EXPECT_EQ(host::pixel(201, 125), 3);

    // Filling with the border colour itself still fills the whole region.
    gfx::setfillstyle(gfx::SOLID_FILL, 0);
    gfx::floodfill(130, 115, 0);
    EXPECT_EQ(host::pixel(121, 111), 0);
    EXPECT_EQ(host::pixel(139, 119), 0);
    EXPECT_EQ(host::pixel(101, 101), 1);
}

TEST_F(Gfx, FloodfillOfTheWholeScreenNeedsNoRecursion)
{
    gfx::setfillstyle(gfx::HATCH_FILL, 8);
    // Colour 15 is nowhere on the screen, so only the screen's edges stop the fill. The hatch
    // leaves gaps such as (1, 1) in the old colour 0, so a pixel's colour cannot tell whether the
    // fill has been there.
    gfx::floodfill(320, 175, 15);
    EXPECT_EQ(host::pixel(0, 0), 8);
    EXPECT_EQ(host::pixel(1, 1), 0);
    EXPECT_EQ(host::pixel(639, 348), 8);
}

TEST_F(Gfx, SavedImageRestoresExactly)
{
    for (int y = 0; y < gfx::screen_height; ++y) {
        for (int x = 0; x < gfx::screen_width; ++x) {
            // Going right, the colour moves by 7 modulo 16, so any 16 neighbours in a row all
            // differ and an image put back one column off does not match.
            gfx::putpixel(x, y, (x * 7 + y * 3) % 16);
        }
    }
    struct area {
        int left, top, right, bottom;
    };
    // The first two areas start at columns that are not multiples of 8, and the last one ends in
    // the screen's bottom right corner.
    for (area a : {area{190, 130, 440, 200}, area{17, 9, 24, 16}, area{630, 340, 639, 349}}) {
        unsigned size = gfx::imagesize(a.left, a.top, a.right, a.bottom);
        ASSERT_EQ(size, gfx::image_bytes(a.right - a.left + 1, a.bottom - a.top + 1));
        // The 16 spare bytes are filled with 0xEE, so a write just past the reported size changes
        // a known value.
        std::vector<std::uint8_t> saved(size + 16, 0xEE);
        gfx::getimage(a.left, a.top, a.right, a.bottom, saved.data());
        EXPECT_EQ(saved[size], 0xEE) << "nothing written past imagesize";
        std::vector<std::uint8_t> before(host::framebuffer(), host::framebuffer() + 640 * 350);
        gfx::setfillstyle(gfx::SOLID_FILL, 12);
        // The area is painted over first; otherwise the comparison would hold even if putimage did
        // nothing.
        gfx::bar(a.left, a.top, a.right, a.bottom);
        gfx::putimage(a.left, a.top, saved.data(), gfx::COPY_PUT);
        EXPECT_EQ(0, std::memcmp(before.data(), host::framebuffer(), before.size()));
    }
    // Four header bytes and four bit planes need 4 + 4 * 32 * 71 = 9092 bytes for the 251 x 71
    // area, and 36 for 8 x 8, where the limit leaves room for two more.
    EXPECT_LE(gfx::imagesize(190, 130, 440, 200), 10000u);
    EXPECT_LE(gfx::imagesize(0, 0, 7, 7), 38u);
}

TEST_F(Gfx, SavedImageLayoutAndOffScreenPixels)
{
    // The two colours have no bit in common, so each plane's byte holds just one of the two
    // pixels.
    gfx::putpixel(0, 0, 0b1010);
    gfx::putpixel(1, 0, 0b0101);
    std::uint8_t saved[4 + 4 * 2 * 2] = {};
    gfx::getimage(-1, -1, 1, 0, saved);  // 3 x 2, first column and row off the screen
    // The header stores width - 1 and height - 1, low byte first: 3 x 2 gives 2, 0, 1, 0.
    EXPECT_EQ(saved[0], 2);
    EXPECT_EQ(saved[1], 0);
    EXPECT_EQ(saved[2], 1);
    EXPECT_EQ(saved[3], 0);
    const std::uint8_t* row1 = saved + 4 + 4;  // second row, planes 0..3
    EXPECT_EQ(row1[0], 0x20);                  // plane 0: pixel (1, 0) at column 2
    EXPECT_EQ(row1[1], 0x40);                  // plane 1: pixel (0, 0) at column 1
    EXPECT_EQ(row1[2], 0x20);
    EXPECT_EQ(row1[3], 0x40);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(saved[i], 0) << "the off-screen row is saved as 0";
    }

    gfx::putimage(637, 348, saved, gfx::COPY_PUT);  // partly off-screen: clipped
    // The image's column 1 and row 1, where pixel (0, 0) was saved, land on (638, 349).
    EXPECT_EQ(host::pixel(638, 349), 0b1010);
    EXPECT_EQ(host::pixel(639, 349), 0b0101);
}

}  // namespace
