// Frames and fills of the progress bars.
#include "install/progress_bar.h"

#include "install/screen_text.h"
#include "platform/gfx.h"

namespace {

constexpr std::int16_t frame_colour = 4;
constexpr std::int16_t label_colour = 0;

}  // namespace

void draw_bar_frame(const progress_bar& bar)
{
    gfx::setcolor(frame_colour);
    gfx::rectangle(bar.frame_left, bar.frame_top, bar.frame_right, bar.frame_bottom);
}

void draw_bar_label(const progress_bar& bar)
{
    text_at(bar.label_x, static_cast<std::int16_t>(bar.frame_top + 1), label_colour, bar.label);
}

void fill_bar(const progress_bar& bar, std::int16_t right, std::int16_t colour)
{
    // The fill stays one row inside the frame at top and bottom, rows 251 to 259 for file_bar. The
    // right end is not clamped: a value above bar_right (544) would paint over the frame's right
    // edge at 545.
    gfx::setfillstyle(gfx::SOLID_FILL, colour);
    gfx::bar(bar_left, bar.frame_top + 1, right, bar.frame_bottom - 1);
}
