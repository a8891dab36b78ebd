// A machine in EGA graphics mode with the mouse found and the default
// colours, as the installer has it once the welcome screen is up, and
// helpers to look at the screen while a modal toolkit call is open.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "install/config_record.h"
#include "mouse/mouse.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "support/test_support.h"

struct screen_image {
    std::vector<std::uint8_t> pixels;  // 640 x 350 palette indices
    int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * gfx::screen_width + x]; }
};

inline screen_image current_screen()
{
    const std::uint8_t* fb = host::framebuffer();
    return {std::vector<std::uint8_t>(fb, fb + gfx::screen_width * gfx::screen_height)};
}

struct png_source {
    std::string bytes;
    std::size_t at;
};

inline void read_png_bytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<png_source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->at < count) {
        png_error(png, "truncated");
    }
    std::memcpy(out, source->bytes.data() + source->at, count);
    source->at += count;
}

// Reads back a 640 x 350 screenshot the input script took; pixels are
// palette indices.
inline screen_image read_shot(const std::string& path)
{
    screen_image image;
    image.pixels.assign(static_cast<std::size_t>(gfx::screen_width) * gfx::screen_height, 0xFF);
    if (!support::file_exists(path)) {
        ADD_FAILURE() << "no screenshot " << path;
        return image;
    }
    png_source source{support::read_file(path), 0};
    std::vector<png_bytep> rows(gfx::screen_height);
    for (int y = 0; y < gfx::screen_height; ++y) {
        rows[static_cast<std::size_t>(y)] = image.pixels.data() + static_cast<std::size_t>(y) * gfx::screen_width;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, read_png_bytes);
        png_read_info(png, info);
        if (png_get_image_width(png, info) != gfx::screen_width ||
            png_get_image_height(png, info) != gfx::screen_height) {
            png_error(png, "not 640 x 350");
        }
        png_set_packing(png);  // one byte per pixel whatever the bit depth
        png_read_update_info(png, info);
        png_read_image(png, rows.data());
    } else {
        ADD_FAILURE() << "bad screenshot " << path;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Columns of the first and last pixel of a colour in rows top..bottom
// between columns left and right; {-1, -1} when there is none.
inline std::pair<int, int> colour_span(const screen_image& image, int colour, int left, int top, int right,
                                       int bottom)
{
    std::pair<int, int> span{-1, -1};
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (image.at(x, y) == colour) {
                if (span.first < 0 || x < span.first) span.first = x;
                if (x > span.second) span.second = x;
            }
        }
    }
    return span;
}

// True when image shows text at (x, y) in colour over a plain background
// colour: the text is drawn anew on the live screen (which is cleared for
// it) and compared cell by cell.
inline bool shows_text(const screen_image& image, int x, int y, const std::string& text, int colour,
                       int background)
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
    void SetUp() override { start(true); }

    void start(bool with_mouse)
    {
        support::reset_machine();
        host::set_mouse_present(with_mouse);
        ASSERT_GE(gfx::registerfarbgidriver(gfx::egavga_driver), 0);
        int driver = gfx::EGA;
        int mode = gfx::EGAHI;
        gfx::initgraph(&driver, &mode, "");
        pointer_visible = 0;  // as at program load; the driver reset hides it
        mouse_buttons = mouse_detect();
        set_default_colours();
        scratch = support::make_temp_dir("ui");
    }

    void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(host::queue_script(text, &error)) << error;
    }

    std::string shot_path(const std::string& name) const { return scratch + "/" + name + ".png"; }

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
