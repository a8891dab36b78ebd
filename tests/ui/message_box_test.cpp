// Message boxes: what they draw, what closes them, and that the screen
// under them comes back unchanged.
#include "ui/message_box.h"
#include "testing/screen_fixture.h"
#include "ui/panel.h"

namespace {

// Runs the two modal boxes against scripted input and checks the pixels, the pointer and the
// answers they leave behind. A box does not return until something closes it, so each test queues
// its script before the call. Shots in the script capture the screen while the box is open, and
// read_shot loads them afterwards. Tests that loop over cases call start for each one, which
// resets the machine and the colours.
constexpr int black = 0, red = 4, light_grey = 7;

class message_box_test : public screen_test {
protected:
    // Opens a box and reports whether the scripted input closed it; a box
    // left waiting ends the run with code 3 after 60 virtual seconds.
    bool box_closes(const char* text)
    {
        try {
            message_box(text);
            return true;
        } catch (const host::exit_request& request) {
            // EXPECT is needed here because the ASSERT macros return without a value and cannot
            // stand in a function that returns bool.
            EXPECT_EQ(request.code, 3);
            return false;
        }
    }
};

TEST_F(message_box_test, closing_puts_back_every_pixel_it_covered)
{
    busy_background();
    mouse_show();
    const screen_image before = current_screen();
    script("shot " + shot_path("open") + "\nkey {Enter}\n");
    message_box("Unable to create QN.BAT file.");

    EXPECT_EQ(current_screen().pixels, before.pixels);
    EXPECT_TRUE(host::pointer_shown());
    // The box did stand there while it was open.
    const screen_image open = read_shot(shot_path("open"));
    EXPECT_EQ(open.at(190, 130), black);
    EXPECT_EQ(open.at(191, 150), red);
    EXPECT_EQ(open.at(192, 150), red);
    EXPECT_EQ(open.at(193, 150), black);
    EXPECT_EQ(open.at(200, 140), light_grey);
}

// The text is centred on x = 317 at eight pixels a character.
TEST_F(message_box_test, message_is_centred_in_cells_of_eight_pixels)
{
    struct text_case {
        const char* text;
        int first, last;
    };
    // 29 characters take 232 pixels, so the text starts at 317 - 116 = 201 and its last cell ends
    // at 432; 30 characters take 240 and give 197 to 436.
    const text_case cases[] = {
        {"Unable to create QN.BAT file.", 201, 432},
        {"MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM", 197, 436},
    };
    for (const text_case& c : cases) {
        start(true);
        // shot_path must be called after start, which makes a new scratch directory.
        script("shot " + shot_path("text") + "\nkey {Enter}\n");
        message_box(c.text);
        const screen_image open = read_shot(shot_path("text"));
        // The search starts at column 194 because the frame has a black line at 193.
        std::pair<int, int> span = colour_span(open, black, 194, 147, 436, 154);
        // The first glyph starts in its cell's first column; the last ends
        // within its cell.
        EXPECT_EQ(span.first, c.first) << c.text;
        EXPECT_LE(span.second, c.last) << c.text;
        // Glyphs may leave blank columns at the right of their cell, so the last pixel may lie
        // anywhere in the last eight columns, 425 to 432 for the first case.
        EXPECT_GT(span.second, c.last - 8) << c.text;
        EXPECT_EQ(colour_span(open, black, 194, 139, 436, 146).first, -1) << "nothing above row 147";
        EXPECT_EQ(colour_span(open, black, 194, 155, 436, 167).first, -1) << "nothing below row 154";
    }
}

TEST_F(message_box_test, only_enter_esc_or_a_press_on_ok_close_the_box)
{
    struct input_case {
        const char* script;
        bool closes;
    };
    // The accepted points (288, 168) and (342, 186), with the refused ones at x 287, x 343 and y
    // 187, pin the left, right and bottom edges of Ok to the pixel.
    const input_case cases[] = {
        {"key {Enter}", true},
        {"key {Esc}", true},
        {"wait 100\nclick 288 168 200", true},
        {"wait 100\nclick 342 186 200", true},
        {"wait 100\nclick 316 182 200", true},
        {"key a", false},
        {"key x{Tab} {Bksp}", false},
        {"key {F1}{Up}", false},
        {"wait 100\nclick 287 175 200", false},
        {"wait 100\nclick 343 175 200", false},
        {"wait 100\nclick 300 187 200", false},
        {"wait 100\nclick 100 100 200", false},
        {"wait 100\nmove 300 175\ndown right\nwait 200\nup right", false},
        // A press on Ok while a key that does not close is waiting.
        {"wait 100\nmove 316 182\ndown left\nkey x\nwait 200\nup left", true},
    };
    for (const input_case& c : cases) {
        start(true);
        mouse_show();
        script(c.script);
        EXPECT_EQ(box_closes("File not found."), c.closes) << c.script;
    }
}

TEST_F(message_box_test, ignored_input_leaves_the_box_open_until_enter)
{
    script("key a{F1}\nwait 100\nclick 100 100 200\nwait 300\nshot " + shot_path("still") + "\nkey {Enter}\n");
    const screen_image before = current_screen();
    EXPECT_TRUE(box_closes("File not found."));
    const screen_image still = read_shot(shot_path("still"));
    EXPECT_EQ(still.at(191, 150), red);
    EXPECT_EQ(current_screen().pixels, before.pixels);
}

// The click that led to the box is still held when it opens, and the box
// moves the pointer onto Ok: that press must not close it.
TEST_F(message_box_test, button_held_from_the_opening_click_does_not_close_it)
{
    // No release follows, so the button stays down until the waiting box ends the run.
    script("move 316 182\ndown left\n");
    EXPECT_FALSE(box_closes("Held."));

    start(true);
    // Here the button is let go first, and the second press at (300, 175) falls inside Ok and
    // counts.
    script("move 316 182\ndown left\nwait 500\nup left\nwait 200\nclick 300 175 200\n");
    EXPECT_TRUE(box_closes("Held, released, clicked again."));
}

TEST_F(message_box_test, boxes_put_the_pointer_on_ok)
{
    script("key {Enter}");
    message_box("Pointer.");
    EXPECT_EQ(host::pointer_x(), 316);
    EXPECT_EQ(host::pointer_y(), 182);

    script("key {Enter}");
    message_box_esc_ok("Pointer.");
    EXPECT_EQ(host::pointer_x(), 357);
    EXPECT_EQ(host::pointer_y(), 182);
}

TEST_F(message_box_test, without_a_mouse_the_pointer_stays_and_only_keys_close)
{
    start(false);
    // (316, 182) lies on Ok, where a click would close the box if a mouse were present.
    script("wait 100\nclick 316 182 200\n");
    EXPECT_FALSE(box_closes("No mouse."));

    start(false);
    const int x = host::pointer_x();
    const int y = host::pointer_y();
    script("key {Esc}");
    EXPECT_TRUE(box_closes("No mouse."));
    EXPECT_EQ(host::pointer_x(), x);
    EXPECT_EQ(host::pointer_y(), y);
}

TEST_F(message_box_test, colours_follow_the_live_colour_scheme)
{
    // The four values differ from each other and from the default red, so a part drawn from the
    // wrong slot shows.
    const int band = 2, face = 3, text = 14, label = 13;
    colour_scheme[5] = band;
    colour_scheme[6] = face;
    colour_scheme[7] = text;
    colour_scheme[11] = label;
    script("shot " + shot_path("colours") + "\nkey {Enter}\n");
    message_box("Colours.");
    const screen_image open = read_shot(shot_path("colours"));
    EXPECT_EQ(open.at(191, 131), band);
    EXPECT_EQ(open.at(438, 160), band);
    EXPECT_EQ(open.at(200, 140), face);
    EXPECT_EQ(open.at(190, 130), black);
    EXPECT_NE(colour_span(open, text, 194, 147, 436, 154).first, -1);
    // The label is two characters of eight pixels, hence the 16 columns from 308 to 323.
    EXPECT_NE(colour_span(open, label, 308, 174, 323, 181).first, -1);
    EXPECT_EQ(colour_span(open, red, 190, 130, 440, 200).first, -1) << "no default red left";
}

TEST_F(message_box_test, empty_text_shows_only_the_ok_button)
{
    script("shot " + shot_path("empty") + "\nkey {Enter}\n");
    message_box("");
    const screen_image open = read_shot(shot_path("empty"));
    EXPECT_EQ(colour_span(open, black, 194, 133, 436, 166).first, -1);
    EXPECT_EQ(open.at(288, 168), 15);  // the Ok button's bevel
}

TEST_F(message_box_test, esc_ok_box_answers_27_or_13)
{
    struct answer_case {
        const char* script;
        int answer;
    };
    // A click gives the same answer as its key: 27 within columns 247 to 301, 13 within 328 to
    // 382. (315, 175) falls in the gap between the buttons and is ignored, as is the q, so Enter
    // answers the last case.
    const answer_case cases[] = {
        {"key {Esc}", 27},
        {"key {Enter}", 13},
        {"wait 100\nclick 247 168 200", 27},
        {"wait 100\nclick 301 186 200", 27},
        {"wait 100\nclick 328 168 200", 13},
        {"wait 100\nclick 382 186 200", 13},
        {"key q\nwait 100\nclick 315 175 200\nwait 300\nkey {Enter}", 13},
    };
    for (const answer_case& c : cases) {
        start(true);
        const screen_image before = current_screen();
        script(c.script);
        EXPECT_EQ(message_box_esc_ok("Overwrite?"), c.answer) << c.script;
        EXPECT_EQ(current_screen().pixels, before.pixels) << c.script;
    }
}

}  // namespace
