// Bevels, buttons and the window panel, checked pixel by pixel.
#include "testing/screen_fixture.h"
#include "ui/bevel.h"
#include "ui/panel.h"

namespace {

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, dark_grey = 8, white = 15;

// Each test starts from a freshly reset machine with the mouse found, through the SetUp of
// screen_test.
class bevel_test : public screen_test {};

TEST_F(bevel_test, installer_panel_has_blue_frame_grey_face_and_black_outlines)
{
    draw_panel(30, 30, 610, 320, blue, light_grey);
    struct fact {
        int x, y, colour;
    };
    // Neighbouring points pin the borders: (33, 46) must still be black outline, while (34, 47),
    // one step further in, must already be face grey.
    const fact facts[] = {
        {31, 31, blue},    {32, 100, blue},        {34, 47, light_grey}, {33, 46, black},
        {609, 319, blue},  {590, 38, blue},        {30, 30, black},      {610, 320, black},
        {607, 318, black}, {300, 200, light_grey}, {592, 33, black},     {594, 41, light_grey},
        {29, 29, black},   {611, 321, black},      {608, 100, blue},     {300, 319, blue},
    };
    for (const fact& f : facts) {
        // EXPECT lets the loop go on, so one run names every wrong point.
        EXPECT_EQ(host::pixel(f.x, f.y), f.colour) << "(" << f.x << ", " << f.y << ")";
    }
    // The close box's arrow, in black on the grey box drawn from (597, 35):
    // code 25 of the PC ROM's 8 x 8 set.
    EXPECT_NE(colour_span(current_screen(), black, 593, 34, 606, 42).first, -1);
    const std::uint8_t arrow[8] = {0x18, 0x18, 0x18, 0x18, 0x7E, 0x3C, 0x18, 0x00};
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The high bit is the leftmost pixel: column 0 tests 0x80, column 7 tests 0x01. Clear
            // bits must show the box's grey, so stray black pixels fail too.
            const int want = (arrow[row] & (0x80 >> column)) ? black : light_grey;
            EXPECT_EQ(host::pixel(597 + column, 35 + row), want) << "arrow row " << row << ", column " << column;
        }
    }
}

TEST_F(bevel_test, panel_leaves_pointer_hidden_whether_it_was_shown_or_not)
{
    // The second pass needs no mouse_hide, since the first has just been checked to leave the
    // pointer hidden. Both the host's view and the program's own flag are compared, as they could
    // drift apart.
    for (bool shown_before : {true, false}) {
        if (shown_before) {
            mouse_show();
        }
        draw_panel(30, 30, 610, 320, blue, light_grey);
        EXPECT_FALSE(host::pointer_shown());
        EXPECT_EQ(pointer_visible, 0);
    }
}

TEST_F(bevel_test, panel_without_mouse_makes_no_pointer_call)
{
    // SetUp has already started a machine with a mouse. This second start also zeroes
    // pointer_visible, so the flag can only be set after it.
    start(false);
    pointer_visible = 1;  // would be cleared by a mouse_hide
    draw_panel(30, 30, 610, 320, blue, light_grey);
    EXPECT_EQ(pointer_visible, 1);
    EXPECT_EQ(host::pixel(31, 31), blue);
}

// Over a red area: the edges take white and dark grey, (right - 2, top + 2)
// and everything inside (left + 3, top + 2, right - 3, bottom - 2) stay red,
// and nothing outside the rectangle changes.
TEST_F(bevel_test, bevel_draws_only_its_edges)
{
    const int left = 100, top = 100, right = 200, bottom = 150;
    gfx::setfillstyle(gfx::SOLID_FILL, red);
    // The red reaches 10 pixels beyond the bevel on each side, so a stray pixel there shows up in
    // the scan.
    gfx::bar(90, 90, 210, 160);
    draw_bevel(left, top, right, bottom, 1);

    for (int y = 90; y <= 160; ++y) {
        for (int x = 90; x <= 210; ++x) {
            bool in_rect = x >= left && x <= right && y >= top && y <= bottom;
            // With these numbers the inside runs from x 103 to 197 and y 102 to 148, and the gap
            // is the single pixel (198, 102).
            bool inside = x >= left + 3 && x <= right - 3 && y >= top + 2 && y <= bottom - 2;
            bool gap = x == right - 2 && y == top + 2;
            int pixel = host::pixel(x, y);
            // ASSERT stops at the first wrong pixel; a shifted bevel would otherwise print a line
            // for hundreds of them. Either edge colour passes here, and the table below settles
            // which one belongs where.
            if (!in_rect || inside || gap) {
                ASSERT_EQ(pixel, red) << "(" << x << ", " << y << ")";
            } else {
                ASSERT_TRUE(pixel == white || pixel == dark_grey) << "(" << x << ", " << y << ")";
            }
        }
    }
    struct fact {
        int x, y, colour;
    };
    // The middles of the sides come first, then the corners, where the colours meet in steps. At
    // the top right, (200, 100) is white and (200, 101) dark grey, while one column further in
    // (199, 101) is white and (199, 102) dark grey.
    const fact edges[] = {
        {150, top, white},
        {150, top + 1, white},
        {left, 125, white},
        {left + 1, 125, white},
        {left + 2, 125, white},
        {150, bottom, dark_grey},
        {150, bottom - 1, dark_grey},
        {right, 125, dark_grey},
        {right - 1, 125, dark_grey},
        {right - 2, 125, dark_grey},
        {right, top, white},
        {left, bottom, white},
        {right, top + 1, dark_grey},
        {right - 1, top + 1, white},
        {right - 1, top + 2, dark_grey},
        {right - 2, top + 3, dark_grey},
        {left + 1, bottom - 1, white},
        {left + 2, bottom - 1, dark_grey},
        {left + 2, bottom - 2, white},
        {left + 1, bottom, dark_grey},
    };
    for (const fact& f : edges) {
        EXPECT_EQ(host::pixel(f.x, f.y), f.colour) << "(" << f.x << ", " << f.y << ")";
    }
}

TEST_F(bevel_test, pressed_bevel_swaps_every_edge_pixel_and_raised_restores_it)
{
    // A patterned ground shows damage outside the button that a plain one could hide.
    gfx::setfillstyle(gfx::HATCH_FILL, red);
    gfx::bar(0, 0, 639, 349);
    draw_button(205, 220, 2);
    // current_screen copies the framebuffer, so this picture does not change when the bevel is
    // drawn again.
    const screen_image raised = current_screen();

    // The rectangle is exactly what a type 2 button at (205, 220) covers, 70 further right and 22
    // further down. The last argument is 0 for pressed and 1 for raised.
    draw_bevel(205, 220, 275, 242, 0);
    const screen_image pressed = current_screen();
    int swapped = 0;
    for (int y = 0; y < gfx::screen_height; ++y) {
        for (int x = 0; x < gfx::screen_width; ++x) {
            int before = raised.at(x, y);
            int after = pressed.at(x, y);
            // The same shape as in the test above: three columns at the sides, two rows at top and
            // bottom, without the gap pixel at (right - 2, top + 2), here (273, 222).
            bool edge = x >= 205 && x <= 275 && y >= 220 && y <= 242 &&
                        !(x >= 208 && x <= 272 && y >= 222 && y <= 240) && !(x == 273 && y == 222);
            if (edge) {
                ASSERT_EQ(after, before == white ? dark_grey : white) << "(" << x << ", " << y << ")";
                ASSERT_TRUE(before == white || before == dark_grey);
                ++swapped;
            } else {
                ASSERT_EQ(after, before) << "(" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(swapped, 0);

    draw_bevel(205, 220, 275, 242, 1);
    // Compares the whole screen, so the raised bevel must bring back the edges and leave face and
    // hatch alone.
    EXPECT_EQ(current_screen().pixels, raised.pixels);
}

// A button covers (left, top, left + width, top + height) of its type and
// not one pixel more; its face is light grey.
TEST_F(bevel_test, button_types_cover_their_rectangles)
{
    struct size_case {
        std::int16_t type, left, top, right, bottom;
    };
    // Right and bottom are inclusive: type 0 spans 20 by 16 and so covers 21 by 17 pixels.
    const size_case cases[] = {
        {0, 10, 10, 30, 26},     {1, 50, 10, 94, 26},   {2, 205, 220, 275, 242},
        {3, 288, 168, 342, 186}, {4, 400, 10, 436, 26},
    };
    for (const size_case& c : cases) {
        // A new start gives a black screen, which the loop relies on: a pixel counts as covered
        // when it is not black. The scan goes one pixel beyond each side to catch a button drawn
        // too large.
        start(true);
        draw_button(c.left, c.top, c.type);
        const screen_image screen = current_screen();
        for (int y = c.top - 1; y <= c.bottom + 1; ++y) {
            for (int x = c.left - 1; x <= c.right + 1; ++x) {
                bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
                ASSERT_EQ(screen.at(x, y) != black, inside) << "type " << c.type << " (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(screen.at(c.left + 10, c.top + 8), light_grey) << "type " << c.type;
        // This is the gap pixel the bevel leaves out, so the face must show through it.
        EXPECT_EQ(screen.at(c.right - 2, c.top + 2), light_grey) << "type " << c.type;
    }
}

TEST_F(bevel_test, unknown_button_type_draws_nothing)
{
    // -1 and 5 lie just outside the types 0 to 4 drawn in the test above.
    for (std::int16_t type : {-1, 5, 100}) {
        draw_button(100, 100, type);
    }
    // The three calls share one screen, so a single scan at the end covers them; -1 means that no
    // pixel has the colour.
    EXPECT_EQ(colour_span(current_screen(), light_grey, 0, 0, 639, 349).first, -1);
    EXPECT_EQ(colour_span(current_screen(), white, 0, 0, 639, 349).first, -1);
}

}  // namespace
