// A machine in EGA graphics mode with the mouse found and the default
// colours, as the installer has it once the welcome screen is up, and
// helpers to look at the screen while a modal toolkit call is open.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mouse/mouse.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "shared/config_record.h"
#include "testing/program_load.h"
#include "testing/test_support.h"

struct screen_image {
    std::vector<std::uint8_t> pixels;  // 640 x 350 palette indices
    int at(int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * gfx::screen_width + x];
    }
};

inline screen_image current_screen()
{
    const std::uint8_t* fb = host::framebuffer();
    return {std::vector<std::uint8_t>(fb, fb + gfx::screen_width * gfx::screen_height)};
}

// Reads back a 640 x 350 screenshot the input script took, through the
// host's own reader; pixels are palette indices.
inline screen_image read_shot(const std::string& path)
{
    screen_image image;
    std::string error;
    if (!host::read_png(path, &image.pixels, &error)) {
        ADD_FAILURE() << "screenshot " << path << ": " << error;
        image.pixels.assign(static_cast<std::size_t>(gfx::screen_width) * gfx::screen_height, 0xFF);
    }
    return image;
}

// Columns of the first and last pixel of a colour in rows top..bottom
// between columns left and right; {-1, -1} when there is none.
inline std::pair<int, int> colour_span(const screen_image& image, int colour, int left, int top, int right, int bottom)
{
    std::pair<int, int> span{-1, -1};
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (image.at(x, y) == colour) {
                if (span.first < 0 || x < span.first)
                    span.first = x;
                if (x > span.second)
                    span.second = x;
            }
        }
    }
    return span;
}

// True when image shows text at (x, y) in colour over a plain background
// colour: the text is drawn anew on the live screen (which is cleared for
// it) and compared cell by cell.
inline bool shows_text(const screen_image& image, int x, int y, const std::string& text, int colour, int background)
{
    int driver = gfx::EGA;
    int mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    int right = x + 8 * static_cast<int>(text.size()) - 1;
    gfx::setfillstyle(gfx::SOLID_FILL, background);
    gfx::bar(x, y, right, y + 7);
    gfx::setcolor(colour);
    gfx::moveto(x, y);
    gfx::outtext(text.c_str());
    for (int py = y; py < y + 8; ++py) {
        for (int px = x; px <= right; ++px) {
            if (image.at(px, py) != host::pixel(px, py)) {
                return false;
            }
        }
    }
    return true;
}

// A text a screen shows: where, what, in which colour over which background.
struct screen_text {
    int x, y;
    std::string text;
    int colour, background;
};

// Every text of the list shown exactly where it stands; the failure names
// each text the image does not show.
inline ::testing::AssertionResult shows_texts(const screen_image& image, const std::vector<screen_text>& texts)
{
    std::string missing;
    for (const screen_text& t : texts) {
        if (!shows_text(image, t.x, t.y, t.text, t.colour, t.background)) {
            missing += "\n  (" + std::to_string(t.x) + ", " + std::to_string(t.y) + ") \"" + t.text + "\"";
        }
    }
    if (missing.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "texts not shown:" << missing;
}

class screen_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        start(true);
    }

    void start(bool with_mouse)
    {
        support::reset_program();
        host::set_mouse_present(with_mouse);
        ASSERT_GE(gfx::registerfarbgidriver(gfx::egavga_driver), 0);
        int driver = gfx::EGA;
        int mode = gfx::EGAHI;
        gfx::initgraph(&driver, &mode, "");
        mouse_buttons = mouse_detect();
        set_default_colours();
        scratch = support::make_temp_dir("ui");
    }

    void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(host::queue_script(text, &error)) << error;
    }

    std::string shot_path(const std::string& name) const
    {
        return scratch + "/" + name + ".png";
    }

    // A background that shows any pixel put back wrongly: the desktop hatch
    // with a few bars of other colours across it.
    static void busy_background()
    {
        gfx::setfillstyle(gfx::HATCH_FILL, 8);
        gfx::bar(0, 0, 639, 349);
        for (int i = 0; i < 6; ++i) {
            gfx::setfillstyle(gfx::SOLID_FILL, 1 + 2 * i);
            gfx::bar(150 + 37 * i, 100 + 9 * i, 170 + 41 * i, 230 - 7 * i);
        }
    }

    std::string scratch;
};
