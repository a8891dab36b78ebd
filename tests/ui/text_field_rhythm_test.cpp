// The text field's pass on the virtual clock: one 100 ms wait per pass and
// polls that cost nothing, so the cursor is on for exactly 100 ms and off
// for 100 ms, and keys typed ahead are taken one per pass.
#include <string>

#include "testing/screen_fixture.h"
#include "ui/edit_field.h"

namespace {

constexpr int blue = 1, white = 15, cursor_colour = 14;
constexpr std::int16_t field_x = 322, field_y = 160, cells = 30;

class text_field_rhythm : public screen_test {
protected:
    std::int16_t edit(const std::string& input)
    {
        buffer[0] = '\0';
        script(input);
        return edit_field(cells, field_x, field_y, white, blue, field_upper_case, buffer);
    }
    // Shots at these virtual times after the field opened, then Enter.
    std::string shots_at(const int* times, int count, const std::string& first = "")
    {
        std::string input = first;
        int at = 0;
        for (int i = 0; i < count; ++i) {
            input += "wait " + std::to_string(times[i] - at) + "\nshot " + shot_path(std::to_string(i)) + "\n";
            at = times[i];
        }
        return input + "key {Enter}\n";
    }
    char buffer[cells + 1];
};

bool cursor_in_cell(const screen_image& shot, int cell)
{
    const int x = field_x + 8 * cell;
    return colour_span(shot, cursor_colour, x, field_y + 6, x + 7, field_y + 7).first >= 0;
}

bool character_in_cell(const screen_image& shot, int cell)
{
    const int x = field_x + 8 * cell;
    return colour_span(shot, white, x, field_y, x + 7, field_y + 5).first >= 0;
}

// The first pass's wait ends at 100 ms and draws the cursor; each later
// pass turns it over. Shots just inside each edge of a phase.
TEST_F(text_field_rhythm, cursor_is_on_for_exactly_100_ms_and_off_for_100_ms)
{
    colour_scheme[9] = cursor_colour;
    const int times[] = {1, 99, 101, 199, 201, 299, 301, 399, 401, 499, 1901, 1999, 2001};
    const bool on[] = {false, false, true, true, false, false, true, true, false, false, true, true, false};
    constexpr int count = static_cast<int>(std::size(times));
    ASSERT_EQ(edit(shots_at(times, count)), 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(cursor_in_cell(read_shot(shot_path(std::to_string(i))), 0), on[i]) << "at " << times[i] << " ms";
    }
}

// Five keys typed at once: the k-th is entered by the k-th pass, at k x 100
// ms, and not before.
TEST_F(text_field_rhythm, keys_typed_ahead_are_taken_one_per_pass)
{
    const int times[] = {99, 101, 199, 201, 299, 301, 399, 401, 499, 501};
    constexpr int count = static_cast<int>(std::size(times));
    ASSERT_EQ(edit(shots_at(times, count, "key ABCDE\n")), 0);
    EXPECT_STREQ(buffer, "ABCDE");
    for (int i = 0; i < count; ++i) {
        const screen_image shot = read_shot(shot_path(std::to_string(i)));
        const int entered = times[i] / 100;
        for (int cell = 0; cell < 5; ++cell) {
            EXPECT_EQ(character_in_cell(shot, cell), cell < entered) << "cell " << cell << " at " << times[i] << " ms";
        }
    }
}

}  // namespace
