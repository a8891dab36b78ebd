// Text pieces for the installer's screens.
#include "install/screen_text.h"

#include "platform/gfx.h"

namespace {

constexpr std::int16_t key_colour = 4;
constexpr std::int16_t label_colour = 0;
constexpr std::int16_t row_x = 50;
constexpr std::int16_t first_row_y = 60;
constexpr std::int16_t row_step = 15;
constexpr std::int16_t row_text_colour = 0;
constexpr std::int16_t row_name_colour = 1;
constexpr std::int16_t row_error_colour = 4;

}  // namespace

void text_at(std::int16_t x, std::int16_t y, std::int16_t colour, const char* text)
{
    gfx::moveto(x, y);
    text_next(colour, text);
}

void text_next(std::int16_t colour, const char* text)
{
    // No position is set here: the text continues from the current one, so nothing may move it
    // between chained calls.
    gfx::setcolor(colour);
    gfx::outtext(text);
}

std::int16_t progress_row_y(int k)
{
    // Row 0 is at y = 60, row 3 at 60 + 15 * 3 = 105.
    return static_cast<std::int16_t>(first_row_y + row_step * k);
}

std::int16_t progress_row(std::int16_t y, const char* lead, const char* name)
{
    text_at(row_x, y, row_text_colour, lead);
    text_next(row_name_colour, name);
    text_next(row_text_colour, " ... ");
    // Taken after the last piece, so the outcome can be written later even if other drawing has
    // moved the current position.
    return static_cast<std::int16_t>(gfx::getx());
}

void progress_outcome(std::int16_t x, std::int16_t y, bool done)
{
    if (done) {
        text_at(x, y, row_text_colour, "Done.");
    } else {
        text_at(x, y, row_error_colour, "Error");
    }
}

void key_label(std::int16_t x, std::int16_t y, const char* label)
{
    // The first letter becomes a string of its own to get its own colour. The label must not be
    // empty, because the rest is read from label + 1.
    const char key[2] = {label[0], 0};
    text_at(x, y, key_colour, key);
    text_next(label_colour, label + 1);
}
