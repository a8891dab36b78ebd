// The glyphs on the screen are the PC ROM's design, checked against rows
// written down here from the ROM rather than against the program's own
// table: text in graphics mode in the 8 x 8 set, the closing text screen
// in the EGA text mode's 8 x 14 set, filling 640 x 350.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/display/display.h"
#include "platform/host/machine/console.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

struct rom_glyph {
    unsigned char code;
    std::vector<std::uint8_t> rows;  // top first, bit 7 leftmost
};

// Where the cell at (left, top) differs from the glyph drawn in ink on
// paper; "" when it does not.
std::string cell_mismatch(int left, int top, const rom_glyph& glyph, int ink, int paper)
{
    for (int row = 0; row < static_cast<int>(glyph.rows.size()); ++row) {
        for (int column = 0; column < 8; ++column) {
            const int want = (glyph.rows[row] & (0x80 >> column)) ? ink : paper;
            const int got = host::pixel(left + column, top + row);
            if (got != want) {
                return "row " + std::to_string(row) + " column " + std::to_string(column) + " is " +
                       std::to_string(got) + ", not " + std::to_string(want);
            }
        }
    }
    return "";
}

// Capital A, Q, the exclamation mark, the digit zero and the close box's
// downward arrow (code 25), in both heights of the ROM.
const rom_glyph rom_8x8[] = {
    {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
    {'Q', {0x78, 0xCC, 0xCC, 0xCC, 0xDC, 0x78, 0x1C, 0x00}},  // the tail in row 6
    {'!', {0x30, 0x78, 0x78, 0x30, 0x30, 0x00, 0x30, 0x00}},  // its dot in columns 2 and 3
    {'0', {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
    {25, {0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x00}},
};
const rom_glyph rom_8x14[] = {
    {'A', {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00}},
    {'Q', {0x00, 0x00, 0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xD6, 0xDE, 0x7C, 0x0C, 0x0E, 0x00, 0x00}},
    {'!', {0x00, 0x00, 0x18, 0x3C, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00}},
    {'0', {0x00, 0x00, 0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0xC6, 0xC6, 0x7C, 0x00, 0x00, 0x00}},
    {25, {0x00, 0x00, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x00, 0x00, 0x00}},
};

std::string codes_of(const rom_glyph (&glyphs)[5])
{
    std::string text;
    for (const rom_glyph& g : glyphs) {
        text += static_cast<char>(g.code);
    }
    return text;
}

TEST(RomFont, GraphicsTextIsTheRomEightByEightDesign)
{
    support::reset_machine();
    int driver = gfx::EGA, mode = gfx::EGAHI;
    ASSERT_GE(gfx::registerfarbgidriver(gfx::egavga_driver), 0);
    gfx::initgraph(&driver, &mode, "");
    const int left = 203, top = 117, ink = 14;
    gfx::setcolor(ink);
    gfx::moveto(left, top);
    gfx::outtext(codes_of(rom_8x8).c_str());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cell_mismatch(left + 8 * i, top, rom_8x8[i], ink, 0), "")
            << "character " << static_cast<int>(rom_8x8[i].code);
    }
}

// The closing lines as a window shows them: 25 rows of 14 pixels, so the
// last row ends on the screen's last line.
TEST(RomFont, TextScreenIsTheRomEightByFourteenDesign)
{
    support::reset_machine();
    dos::clrscr();
    dos::printf("%s\n\n   %s", codes_of(rom_8x14).c_str(), codes_of(rom_8x14).c_str());
    for (int row = 3; row < host::layer::text_rows; ++row) {
        dos::printf("\n");
    }
    dos::printf("%75s%s", "", codes_of(rom_8x14).c_str());
    std::uint8_t cells[host::layer::text_rows][host::layer::text_columns];
    ASSERT_TRUE(host::layer::text_screen(cells));
    host::layer::draw_text_screen(cells);
    struct place {
        int row, column;
    };
    const int light_grey = 7;
    for (const place p : {place{0, 0}, place{2, 3}, place{24, 75}}) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(cell_mismatch(8 * (p.column + i), 14 * p.row, rom_8x14[i], light_grey, 0), "")
                << "character " << static_cast<int>(rom_8x14[i].code) << " in row " << p.row << ", column "
                << p.column + i;
        }
    }
}

}  // namespace
