// The text entry field: editing keys, clicks, the cursor, and the caller's
// buffer, which is never written past length + 1 bytes.
#include <cstring>

#include "testing/screen_fixture.h"
#include "ui/edit_field.h"

namespace {

// Drives edit_field with scripted keys and clicks, then checks the text, the result and the screen
// it leaves. The editing tests go through text_field_test::edit, which fills a block larger than
// the buffer, queues the script, runs the field until Enter or Esc ends it and verifies the bytes
// beyond the buffer; text() then reads the same storage. The last two tests call the drawing
// routines directly, without a running field.
constexpr int blue = 1, white = 15;
constexpr std::int16_t target_x = 322, target_y = 160;
constexpr std::int16_t cells = 30;
constexpr char guard = '\x5a';

class text_field_test : public screen_test {
protected:
    // The field at the target line's place, white on blue, upper case. The
    // buffer holds the initial text in a larger block; every byte after
    // buffer[length] must come back as it was.
    std::int16_t edit(const std::string& initial, const std::string& input, std::int16_t length = cells,
                      std::int16_t flags = field_upper_case)
    {
        std::memset(storage, guard, sizeof storage);
        std::memcpy(storage, initial.c_str(), initial.size() + 1);
        // The snapshot is compared instead of the guard value because a text longer than the field
        // leaves its own bytes behind the buffer: with 35 characters in a field of 30, bytes 31 to
        // 35 hold 5678 and the NUL.
        char before[sizeof storage];
        std::memcpy(before, storage, sizeof storage);
        script(input);
        std::int16_t result = edit_field(length, target_x, target_y, white, blue, flags, storage);
        // For a length of -1 the cast wraps to the largest size_t and adding 1 gives 0, so the
        // whole block is checked, buffer[0] included.
        for (std::size_t i = static_cast<std::size_t>(length) + 1; i < sizeof storage; ++i) {
            EXPECT_EQ(storage[i], before[i]) << "byte " << i << " written";
        }
        return result;
    }

    std::string text() const
    {
        return storage;
    }

    // With 30 cells, bytes 31 to 63 catch writes past the buffer. It is a member so that text()
    // can read it after edit returns.
    char storage[64];
};

std::string repeat(const std::string& key, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) {
        keys += key;
    }
    return keys;
}

struct key_case {
    const char* name;
    std::string initial;
    std::string keys;
    std::string expected;
    std::int16_t result;
};

// Exactly 30 characters, one for each cell. It has to stand above key_cases, because objects at
// this level are initialized in the order of their definition and the table copies it.
const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";

// In a fresh field the first character typed replaces the whole text. Right, Home or End ends that
// state; Up, Down, F1, PgDn, Bksp and Left do not. On a full field End stops at cell 29, so x
// lands there as X, y and z are dropped, and Bksp then removes the X, leaving 29 characters.
// Trailing blanks are trimmed from the result but leading ones stay, so the blanks before an X
// tell which cell the cursor had reached.
const key_case key_cases[] = {
    {"enter at once keeps the default", "C:\\QN", "{Enter}", "C:\\QN", 0},
    {"first character replaces a fresh field", "C:\\QN", "D{Enter}", "D", 0},
    {"right first keeps the content", "C:\\QN", "{Right}D{Enter}", "CD\\QN", 0},
    {"esc leaves the edited text trimmed", "C:\\QN", "{End}X{Esc}", "C:\\QNX", -1},
    {"esc at once", "C:\\QN", "{Esc}", "C:\\QN", -1},
    {"lower case a to z only turn upper", "", "{Home}az09.-_\xc3\xa4{Enter}", "AZ09.-_\x84", 0},
    {"ignored keys keep the field fresh", "C:\\QN", "{Up}{Down}{F1}{PgDn}{Bksp}{Left}D{Enter}", "D", 0},
    {"home ends fresh", "C:\\QN", "{Home}X{Enter}", "X:\\QN", 0},
    {"left moves back", "C:\\QN", "{Right}{Right}{Left}X{Enter}", "CX\\QN", 0},
    {"backspace closes up", "C:\\QN", "{Right}{Right}{Bksp}{Enter}", "C\\QN", 0},
    {"del closes up", "C:\\QN", "{Del}{Enter}", ":\\QN", 0},
    {"del at the end of the text", "C:\\QN", "{End}{Del}{Left}{Del}{Enter}", "C:\\Q", 0},
    {"insert shifts the rest right", "C:\\QN", "{Right}{Ins}X{Enter}", "CX:\\QN", 0},
    {"ins twice is overwrite again", "C:\\QN", "{Right}{Ins}{Ins}X{Enter}", "CX\\QN", 0},
    {"insert into a full field drops the last cell", full, "{Ins}{Home}x{Enter}", "X" + full.substr(0, 29), 0},
    {"insert in the last cell overwrites it", full, "{Ins}{End}x{Enter}", full.substr(0, 29) + "X", 0},
    {"typing past the last cell is ignored", full, "{End}xyz{Enter}", full.substr(0, 29) + "X", 0},
    {"backspace past the last cell deletes it", full, "{End}xyz{Bksp}{Enter}", full.substr(0, 29), 0},
    {"end after the last character", "C:\\QN", "{End}X{Enter}", "C:\\QNX", 0},
    {"end on a full field goes to the last cell", full, "{End}X{Enter}", full.substr(0, 29) + "X", 0},
    {"end with one character in cell 0", "A", "{End}X{Enter}", "AX", 0},
    {"end on blanks moves one right", "", "{End}{End}X{Enter}", "  X", 0},
    {"end on blanks stops at the last cell", "", repeat("{End}", 35) + "X{Enter}", std::string(29, ' ') + "X", 0},
    {"inner blanks stay", "A B  ", "{Enter}", "A B", 0},
    {"a blank field comes back empty", "", "{Enter}", "", 0},
    {"tab is entered as a character", "", "{Tab}{Enter}", "\t", 0},
    {"a longer text is cut", full + "45678", "{Enter}", full, 0},
    {"right stops at the last cell", "", "{Home}" + repeat("{Right}", 35) + "XY{Enter}", std::string(29, ' ') + "X", 0},
};

TEST_F(text_field_test, keys_edit_the_buffer)
{
    for (const key_case& c : key_cases) {
        start(true);
        std::int16_t result = edit(c.initial, "key " + c.keys);
        EXPECT_EQ(text(), c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(text_field_test, without_upper_case_flag_letters_stay)
{
    EXPECT_EQ(edit("", "key {Home}abC{Enter}", cells, 0), 0);
    EXPECT_EQ(text(), "abC");
}

TEST_F(text_field_test, short_field_of_the_boot_drive)
{
    // d replaces the C, the colon fills cell 1, x finds no cell left, and Bksp takes the colon
    // away.
    EXPECT_EQ(edit("C", "key d:x{Bksp}{Enter}", 2), 0);
    EXPECT_EQ(text(), "D");
}

// No caller passes a negative length; such a field has no cells and keeps
// its NUL in buffer[0].
TEST_F(text_field_test, negative_length_is_a_field_of_no_cells)
{
    EXPECT_EQ(edit("", "key ab{Enter}", -1), 0);
    EXPECT_EQ(text(), "");
}

// With the target field at (322, 160) the two fixed click areas overlap its
// cells from row 164 down.
TEST_F(text_field_test, clicks_end_the_edit_or_place_the_cursor)
{
    struct click_case {
        const char* name;
        std::string input;
        std::string expected;
        std::int16_t result;
    };
    // Cells are eight pixels wide from column 322: x 340 is cell 2, as (340 - 322) / 8 = 2.25, and
    // cell 29 covers 554 to 561. A click on a cell ends the fresh state, so X overwrites only that
    // cell; after an ignored click the field is still fresh and X replaces everything.
    const click_case cases[] = {
        {"esc area over a cell", "wait 50\nclick 340 166 300", "C:\\QN", -1},
        {"esc area corner", "wait 50\nclick 384 182 300", "C:\\QN", -1},
        {"enter area", "wait 50\nclick 410 166 300", "C:\\QN", 0},
        {"enter area corner", "wait 50\nclick 454 164 300", "C:\\QN", 0},
        {"cell 2 above the areas", "wait 50\nclick 340 162 300\nwait 400\nkey X{Enter}", "C:XQN", 0},
        {"cell 0 ends fresh", "wait 50\nclick 322 160 300\nwait 400\nkey X{Enter}", "X:\\QN", 0},
        {"cell 29 bottom row", "wait 50\nclick 561 168 300\nwait 400\nkey X{Enter}",
         "C:\\QN" + std::string(24, ' ') + "X", 0},
        {"outside everything", "wait 50\nclick 100 100 300\nwait 400\nkey X{Enter}", "X", 0},
        {"right button on the esc area",
         "wait 50\nmove 340 166\ndown right\nwait 300\nup right\nwait 100\nkey X{Enter}", "X", 0},
    };
    for (const click_case& c : cases) {
        start(true);
        std::int16_t result = edit("C:\\QN", c.input);
        EXPECT_EQ(text(), c.expected) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(text_field_test, without_a_mouse_keys_alone_work_the_field)
{
    start(false);
    EXPECT_EQ(edit("C:\\QN", "wait 50\nclick 340 166 300\nwait 400\nkey {Right}x{Enter}"), 0);
    EXPECT_EQ(text(), "CX\\QN");
}

// On return the field shows its last content, the cursor is gone and the
// pointer is shown.
TEST_F(text_field_test, returns_with_content_drawn_and_cursor_removed)
{
    EXPECT_EQ(edit("C:\\QN", "wait 1000\nkey {Enter}"), 0);
    const screen_image screen = current_screen();
    for (int y = target_y; y <= target_y + 8; ++y) {
        // Column 362 is 322 + 5 * 8, just after the five characters. Both loops include their end
        // because the field's background reaches one column and one row past the cells, to 562 and
        // 168.
        for (int x = 362; x <= target_x + 8 * cells; ++x) {
            ASSERT_EQ(screen.at(x, y), blue) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_NE(colour_span(screen, white, target_x, target_y, target_x + 7, target_y + 7).first, -1) << "the C";
    EXPECT_TRUE(host::pointer_shown());
}

// The cursor blinks: a two-row underline in overwrite mode, a full block in
// insert mode, drawn in colour_scheme[9].
TEST_F(text_field_test, cursor_blinks_in_the_colour_of_slot_9)
{
    colour_scheme[9] = 14;
    std::string input;
    // The shots fall at 37, 74, 111 and so on to 296 ms, so with phases of 100 ms both the shown
    // and the hidden cursor are caught.
    for (int i = 0; i < 8; ++i) {
        input += "wait 37\nshot " + shot_path("blink" + std::to_string(i)) + "\n";
    }
    input += "key {Ins}\nwait 20\n";
    for (int i = 0; i < 8; ++i) {
        input += "wait 37\nshot " + shot_path("insert" + std::to_string(i)) + "\n";
    }
    input += "key {Enter}\n";
    edit("", input);

    int shown = 0, hidden = 0, blocks = 0;
    for (int i = 0; i < 8; ++i) {
        const screen_image shot = read_shot(shot_path("blink" + std::to_string(i)));
        auto span = colour_span(shot, 14, target_x, target_y, target_x + 7, target_y + 7);
        if (span.first < 0) {
            ++hidden;
            continue;
        }
        ++shown;
        EXPECT_EQ(colour_span(shot, 14, target_x, target_y, target_x + 7, target_y + 5).first, -1) << "underline only";
        // target_x is a 16-bit integer; adding 0 makes it an int, so the pair has the type that
        // colour_span returns.
        EXPECT_EQ(span, std::make_pair(target_x + 0, target_x + 7));
    }
    for (int i = 0; i < 8; ++i) {
        const screen_image shot = read_shot(shot_path("insert" + std::to_string(i)));
        if (shot.at(target_x, target_y) == 14 && shot.at(target_x + 7, target_y + 7) == 14) {
            ++blocks;
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);
    EXPECT_GT(blocks, 0);
}

TEST_F(text_field_test, toggle_puts_the_saved_cell_back)
{
    insert_mode = 1;
    cursor_hidden = 1;
    draw_field_char('Q', 100, 50, white, blue);
    const screen_image before = current_screen();
    // The second toggle restores the cell from cursor_cell, so it has to be saved there before the
    // first one draws over it.
    gfx::getimage(100, 50, 107, 57, cursor_cell);
    toggle_field_cursor(100, 50);
    EXPECT_EQ(cursor_hidden, 0);
    EXPECT_EQ(host::pixel(100, 50), colour_scheme[9]);
    EXPECT_EQ(host::pixel(107, 57), colour_scheme[9]);
    // The cell is painted nine rows high and the cursor covers eight, so row 58 keeps the
    // background.
    EXPECT_EQ(host::pixel(107, 58), blue);
    toggle_field_cursor(100, 50);
    EXPECT_EQ(cursor_hidden, 1);
    EXPECT_EQ(current_screen().pixels, before.pixels);
}

TEST_F(text_field_test, draw_field_from_repaints_to_the_field_end)
{
    gfx::setfillstyle(gfx::SOLID_FILL, 4);
    gfx::bar(0, 0, 639, 349);
    const char text[] = "ABCDE";
    // Cells 2 to 4 start at 100 + 2 * 8 = 116 and end at 139; the background goes on to column 140
    // and row 58. The colour laid down first shows where the painting stopped.
    draw_field_from(2, 5, 100, 50, white, blue, text);
    EXPECT_EQ(host::pixel(115, 52), 4) << "cell 1 untouched";
    EXPECT_EQ(host::pixel(116, 58), blue);
    EXPECT_EQ(host::pixel(140, 58), blue) << "one column past the last cell";
    EXPECT_EQ(host::pixel(141, 50), 4);
    EXPECT_EQ(host::pixel(120, 59), 4);
    EXPECT_NE(colour_span(current_screen(), white, 116, 50, 139, 57).first, -1);
}

}  // namespace
