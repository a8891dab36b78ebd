// The three-dimensional edges of every rectangle on the screens, and the
// plain button faces they sit on.
#include "ui/bevel.h"

#include "platform/gfx.h"

namespace {

struct button_size {
    std::int16_t width;
    std::int16_t height;
};

// Indexed by button type; the button covers (left, top, left + width,
// top + height).
constexpr button_size button_sizes[] = {
    {20, 16}, {44, 16}, {70, 22},  // every button of the installer's screens
    {54, 18},                      // message box buttons
    {36, 16},
};
constexpr int button_types = sizeof button_sizes / sizeof button_sizes[0];

}  // namespace

// The light edges are two rows deep at the top and three columns wide at the
// left; the shadow edges mirror them, except that the innermost shadow
// column starts one row lower, so (right - 2, top + 2) stays as it was.
void draw_bevel(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t raised)
{
    int light = raised != 0 ? gfx::WHITE : gfx::DARKGRAY;
    int shadow = raised != 0 ? gfx::DARKGRAY : gfx::WHITE;

    gfx::setcolor(light);
    gfx::line(left, top, right, top);
    gfx::line(left + 1, top + 1, right - 1, top + 1);
    gfx::line(left, top, left, bottom);
    gfx::line(left + 1, top + 1, left + 1, bottom - 1);
    gfx::line(left + 2, top + 2, left + 2, bottom - 2);

    gfx::setcolor(shadow);
    gfx::line(left + 1, bottom, right, bottom);
    gfx::line(left + 2, bottom - 1, right - 1, bottom - 1);
    gfx::line(right, top + 1, right, bottom);
    gfx::line(right - 1, top + 2, right - 1, bottom - 1);
    gfx::line(right - 2, top + 3, right - 2, bottom - 2);
}

void draw_button(std::int16_t left, std::int16_t top, std::int16_t type)
{
    if (type < 0 || type >= button_types) {
        return;
    }
    auto right = static_cast<std::int16_t>(left + button_sizes[type].width);
    auto bottom = static_cast<std::int16_t>(top + button_sizes[type].height);
    gfx::setfillstyle(gfx::SOLID_FILL, gfx::LIGHTGRAY);
    gfx::bar(left, top, right, bottom);
    draw_bevel(left, top, right, bottom, 1);
}
