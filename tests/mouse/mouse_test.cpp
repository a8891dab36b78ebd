// The mouse layer against the emulated driver: detection, the pointer's
// show/hide counting, the button state table and the waits.
#include <gtest/gtest.h>

#include <string>

#include "mouse/mouse.h"
#include "platform/host.h"
#include "testing/program_load.h"
#include "testing/test_support.h"

namespace {

// Each case runs the mouse layer against a host emulator whose input is a queued text script and
// whose clock is virtual. A case resets the program, detects the mouse, queues its script and then
// calls the layer, comparing results with the host's pointer and clock. Detection has to come
// before the calls that read buttons, since a hit test before it reports nothing. Table-driven
// tests repeat the whole sequence for each row, so held buttons or queued input from one row can't
// reach the next.
class mouse_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        start(true);
    }

    static void start(bool present)
    {
        support::reset_program();
        host::set_mouse_present(present);
    }

    // The ASSERT leaves only this helper when the script is rejected; the calling test goes on,
    // with the failure recorded.
    static void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(host::queue_script(text, &error)) << error;
    }

    // Runs a call that waits; false when the run ended for want of input.
    template <class call>
    static bool returns(call wait)
    {
        try {
            wait();
            return true;
        } catch (const host::exit_request& request) {
            // A wait that outlives its script ends as an exit request with code 3. Another code
            // still yields false but fails the test.
            EXPECT_EQ(request.code, 3);
            return false;
        }
    }
};

TEST_F(mouse_test, detect_reports_the_buttons_and_leaves_the_pointer_hidden)
{
    EXPECT_EQ(mouse_detect(), 2);
    EXPECT_EQ(mouse_found, 2);
    EXPECT_FALSE(host::pointer_shown());
}

// Every driver call that reads the mouse lets one virtual millisecond pass,
// so an unchanged clock shows that no call was made.
TEST_F(mouse_test, without_a_driver_the_layer_stays_idle)
{
    // SetUp has already started with a mouse present, so this second start replaces that state.
    start(false);
    const std::uint64_t before = host::now_ms();
    EXPECT_EQ(mouse_detect(), 0);
    EXPECT_EQ(mouse_found, 0);
    EXPECT_EQ(mouse_hit(0, 0, 639, 349, 1), 0);
    mouse_wait_release(1);
    mouse_set_position(10, 10);
    EXPECT_EQ(host::now_ms(), before);
}

TEST_F(mouse_test, before_detection_hit_reports_nothing)
{
    // The button is held inside the rectangle, so the 0 below comes from the missing mouse_detect
    // and not from the position or the button.
    script("move 100 100\ndown left\n");
    const std::uint64_t before = host::now_ms();
    EXPECT_EQ(mouse_hit(0, 0, 639, 349, 1), 0);
    EXPECT_EQ(host::now_ms(), before);
}

TEST_F(mouse_test, one_show_undoes_any_number_of_hides)
{
    mouse_detect();
    mouse_hide();
    mouse_hide();
    mouse_show();
    EXPECT_TRUE(host::pointer_shown());
    EXPECT_EQ(pointer_visible, 1);

    // The other direction: surplus shows don't add up either, so a single hide is enough after two
    // of them.
    mouse_show();
    mouse_show();
    mouse_hide();
    EXPECT_FALSE(host::pointer_shown());
    EXPECT_EQ(pointer_visible, 0);

    mouse_show();
    EXPECT_TRUE(host::pointer_shown());
}

// Left and right together stand for the middle button; other combinations
// match no code.
TEST_F(mouse_test, button_state_table)
{
    struct state_case {
        const char* held;         // down lines of the script
        std::int16_t matches[5];  // result of mouse_hit for codes 0 to 4
    };
    // Code 0 matches nothing, not even when no button is held. Codes 3 and 4 give the same results
    // in each row.
    const state_case cases[] = {
        {"", {0, 0, 0, 0, 0}},
        {"down left", {0, 1, 0, 0, 0}},
        {"down right", {0, 0, 1, 0, 0}},
        {"down middle", {0, 0, 0, 1, 1}},
        {"down left\ndown right", {0, 0, 0, 1, 1}},
        {"down left\ndown middle", {0, 0, 0, 0, 0}},
        {"down right\ndown middle", {0, 0, 0, 0, 0}},
        {"down left\ndown right\ndown middle", {0, 0, 0, 0, 0}},
    };
    for (const state_case& c : cases) {
        start(true);
        mouse_detect();
        script(std::string("move 300 200\n") + c.held + "\n");
        // The rectangle is the whole 640 by 350 screen, so the held buttons alone decide. All five
        // codes are asked in the same held state, which shows that a hit doesn't use up the press.
        for (std::int16_t code = 0; code <= 4; ++code) {
            EXPECT_EQ(mouse_hit(0, 0, 639, 349, code), c.matches[code]) << c.held << " code " << code;
        }
    }
}

TEST_F(mouse_test, hit_rectangle_includes_its_edges)
{
    struct edge_case {
        const char* input;
        std::int16_t hit;
    };
    // The rectangle spans 205 to 275 across and 220 to 242 down: x 275 hits and 276 misses. The
    // last two rows stay on the corner pixel but lack the left button.
    const edge_case cases[] = {
        {"move 275 242\ndown left", 1},  {"move 205 220\ndown left", 1},
        {"move 240 230\ndown left", 1},  {"move 276 242\ndown left", 0},
        {"move 204 230\ndown left", 0},  {"move 240 219\ndown left", 0},
        {"move 240 243\ndown left", 0},  {"move 275 242", 0},
        {"move 275 242\ndown right", 0},
    };
    for (const edge_case& c : cases) {
        start(true);
        mouse_detect();
        script(c.input);
        EXPECT_EQ(mouse_hit(205, 220, 275, 242, 1), c.hit) << c.input;
    }
}

TEST_F(mouse_test, set_position_moves_the_pointer)
{
    mouse_detect();
    mouse_set_position(316, 182);
    EXPECT_EQ(host::pointer_x(), 316);
    EXPECT_EQ(host::pointer_y(), 182);
    EXPECT_EQ(mouse_x(), 316);
    EXPECT_EQ(mouse_y(), 182);
}

TEST_F(mouse_test, wait_release_waits_only_while_the_button_alone_is_held)
{
    struct release_case {
        const char* input;
        std::int16_t button;
        bool returns_at_once;
    };
    // A pair counts as a state of its own: with left and right down, waiting for button 1 returns
    // at once, while waiting for 4 doesn't. The false rows never release the button, so their wait
    // ends only when the script runs out.
    const release_case cases[] = {
        {"", 1, true},
        {"down right", 1, true},
        {"down left\ndown right", 1, true},
        {"down left\ndown middle", 1, true},
        {"down left", 1, false},
        {"down right", 2, false},
        {"down middle", 3, false},
        {"down left\ndown right", 4, false},
    };
    for (const release_case& c : cases) {
        start(true);
        mouse_detect();
        script(c.input);
        EXPECT_EQ(returns([&] { mouse_wait_release(c.button); }), c.returns_at_once) << c.input;
    }
}

TEST_F(mouse_test, wait_release_returns_when_the_button_is_let_go)
{
    mouse_detect();
    script("down left\nwait 700\nup left\n");
    mouse_wait_release(1);
    // The release comes 700 virtual milliseconds in; the upper bound leaves under 100 for the
    // polling to notice it.
    EXPECT_GE(host::now_ms(), 700u);
    EXPECT_LT(host::now_ms(), 800u);
}

TEST_F(mouse_test, wait_click_or_key_tells_which)
{
    struct input_case {
        const char* input;
        std::int16_t result;
    };
    // A left press gives 0 and a right one 1, while a key gives its character code. F1 has no
    // character and gives its scan code, 59.
    const input_case cases[] = {
        {"click 10 10", 0}, {"move 639 349\ndown right", 1}, {"key a", 'a'}, {"key {F1}", 59}, {"key {Esc}", 27},
    };
    for (const input_case& c : cases) {
        start(true);
        mouse_detect();
        script(c.input);
        EXPECT_EQ(mouse_wait_click_or_key(), c.result) << c.input;
    }
}

TEST_F(mouse_test, speed_and_range)
{
    mouse_detect();
    mouse_set_sensitivity(150, 30, 64);
    EXPECT_EQ(mouse_get_sensitivity(), 64);

    // The arguments run left, top, right, bottom. The position (0, 300) lies outside on both axes
    // and is clamped to the nearest edges, x 100 and y 80.
    mouse_set_range(100, 50, 200, 80);
    mouse_set_position(0, 300);
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 80);
}

}  // namespace
