// The window panel: a coloured frame with a title strip round a face, and a
// close box that is drawn but never answers.
#include "ui/panel.h"

#include "mouse/mouse.h"
#include "platform/gfx.h"

namespace {

constexpr char close_arrow[] = {25, 0};  // the font's downward arrow

}  // namespace

// The ring between the outer outline and the inner one (16 rows down, 3
// columns in, 2 rows up) is flood-filled with the frame colour: the title
// strip, the side strips and the bottom strip.
void draw_panel(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom, std::int16_t frame_colour,
                std::int16_t face_colour)
{
    hide_pointer_if_mouse();
    gfx::setfillstyle(gfx::SOLID_FILL, face_colour);
    gfx::bar(left, top, right, bottom);

    gfx::setcolor(gfx::BLACK);
    gfx::rectangle(left, top, right, bottom);
    gfx::rectangle(left + 3, top + 16, right - 3, bottom - 2);
    gfx::setfillstyle(gfx::SOLID_FILL, frame_colour);
    gfx::floodfill(left + 1, top + 1, gfx::BLACK);

    gfx::setfillstyle(gfx::SOLID_FILL, gfx::LIGHTGRAY);
    gfx::bar(right - 18, top + 3, right - 3, top + 13);
    gfx::rectangle(right - 18, top + 3, right - 3, top + 13);
    gfx::moveto(right - 13, top + 5);
    gfx::outtext(close_arrow);
}
