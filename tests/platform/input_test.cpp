// Keys, scripts and the virtual clock of the headless machine.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/script.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Plays scripted keys and button events to the headless machine and checks what the DOS-side calls
// return and at which virtual time. A test starts from a reset machine, queues its events with
// script() or host::queue_keys, then reads them back through getch, kbhit or interrupt 33h. The
// event queue and the clock belong to the machine, not to the fixture, so a test with a second
// scenario resets the machine in between. The clock moves when a read waits, on delay and sleep,
// or when a loop does nothing but poll.
class Input : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
    }

    // A failed ASSERT returns from this helper only; the calling test still runs on.
    static void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(host::queue_script(text, &error)) << error;
    }
    // Puts the function in AX and the button number in BX, and returns the AX that comes back. BX
    // is a button mask after function 3 but a count after functions 5 and 6, whose button mask is
    // the return value.
    static int mouse(int function, int bx = 0, int* state = nullptr, int* x = nullptr, int* y = nullptr)
    {
        dos::REGS r{};
        r.x.ax = static_cast<std::uint16_t>(function);
        r.x.bx = static_cast<std::uint16_t>(bx);
        dos::int86(0x33, &r, &r);
        if (state) {
            *state = r.x.bx;
        }
        if (x) {
            *x = r.x.cx;
        }
        if (y) {
            *y = r.x.dx;
        }
        return r.x.ax;
    }
    // Virtual time of the exit that getch ends in.
    static int stuck_exit_code()
    {
        try {
            // The exception is the only way out of this loop; keys still queued are read and
            // dropped first.
            for (;;) {
                dos::getch();
            }
        } catch (const host::exit_request& e) {
            return e.code;
        }
    }
};

TEST_F(Input, KeysArriveAtTheirDueTimesInOrder)
{
    // Each wait shifts the due time of the lines after it: a and b are due at 0, c and Enter at
    // 1000, the rest at 1500.
    script("key ab\nwait 1000\nkey c{Enter}\n# a comment\n\nwait 500\nkey {Esc}{F1}{F12}{Home}{Del}\n");
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 'b');
    EXPECT_LT(host::now_ms(), 10u) << "keys due at 0 come at the first polls";
    EXPECT_EQ(dos::getch(), 'c');
    EXPECT_GE(host::now_ms(), 1000u);
    EXPECT_LT(host::now_ms(), 1010u);
    EXPECT_EQ(dos::getch(), 13);
    EXPECT_EQ(dos::kbhit(), 0);
    // 1000 + 499 = 1499, one short of the next key, so the two checks around the last millisecond
    // hold only if the clock stands at exactly 1000 here.
    dos::delay(499);
    EXPECT_EQ(dos::kbhit(), 0) << "a poll costs no time";
    dos::delay(1);
    EXPECT_EQ(dos::kbhit(), 1) << "a delay moves the clock to the next key";
    // Extended keys arrive as two bytes, a 0 and then the scan code: F1 is 0, 59.
    const int rest[] = {27, 0, 59, 0, 134, 0, 71, 0, 83};
    for (int expected : rest) {
        EXPECT_EQ(dos::getch(), expected);
    }
}

TEST_F(Input, KeyTextKeepsSpacesShiftAndControlKeys)
{
    // One space ends the command word; the second is already the first key.
    script("key  Hi there{Tab}{bksp}{up}{pgdn}{F11}\n");
    const int expected[] = {' ', 'H', 'i', ' ', 't', 'h', 'e', 'r', 'e', 9, 8, 0, 72, 0, 81, 0, 133};
    for (int code : expected) {
        EXPECT_EQ(dos::getch(), code);
    }
    std::string error;
    ASSERT_TRUE(host::queue_keys("\xC3\xA9{Left}", &error)) << error;  // e acute is 130 in the PC set
    EXPECT_EQ(dos::getch(), 130);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 75);
}

// {#N} gives the key byte N: a brace, a control key, an extended key with
// no name. A recording writes every key so that it reads back the same.
TEST_F(Input, KeyBytesByNumberAndTheTextThatGivesEachKey)
{
    std::string error;
    ASSERT_TRUE(host::queue_keys("{#123}{#1}{#0}{#45}", &error)) << error;
    for (int code : {123, 1, 0, 45}) {
        EXPECT_EQ(dos::getch(), code);
    }
    // Only whole decimal numbers from 0 to 255 are taken.
    for (const char* bad : {"{#256}", "{#}", "{#-1}", "{#1x}"}) {
        EXPECT_FALSE(host::queue_keys(bad, &error)) << bad;
    }
    const int codes[] = {
        'a', ' ', '{', '}', 13, 27, 1, 130, 255, host::layer::extended | 72, host::layer::extended | 45};
    for (int code : codes) {
        std::vector<int> read_back;
        const std::string text = host::layer::key_text(code);
        ASSERT_TRUE(host::layer::parse_keys(text, &read_back, &error)) << text << ": " << error;
        // An extended key without a name is written as its two bytes, so extended | 45 reads back
        // as {0, 45}. The up arrow has a name and reads back as one code with the flag, which is
        // why it is checked apart.
        const std::vector<int> expected =
            code & host::layer::extended ? std::vector<int>{0, code & 0xFF} : std::vector<int>{code};
        if (code == (host::layer::extended | 72)) {
            EXPECT_EQ(text, "{Up}");
            EXPECT_EQ(read_back, std::vector<int>{code});
        } else {
            EXPECT_EQ(read_back, expected) << text;
        }
    }
}

TEST_F(Input, DelaysAndSleepsCostNoRealTime)
{
    dos::sleep(3600);
    dos::delay(500);
    EXPECT_EQ(host::now_ms(), 3600500u);
}

TEST_F(Input, BadScriptLinesAreRefusedWithTheirNumber)
{
    struct bad {
        const char* text;
        const char* reason;
    };
    const bad cases[] = {
        {"key a\njump 3\n", "line 2: unknown command 'jump'"},
        {"# ok\nkey {Bogus}\n", "line 2: unknown key {Bogus}"},
        {"move 640 10\n", "line 1: move: position must be X 0 to 639 and Y 0 to 349"},
        {"move 10\n", "line 1: move: wrong number of arguments"},
        {"wait -5\n", "line 1: wait: time must be 0 to 86400000 ms"},
        {"wait 5x\n", "line 1: wait: time must be 0 to 86400000 ms"},
        {"down sideways\n", "line 1: down: button must be left, right or middle"},
        {"click 1 2 x\n", "line 1: click: hold time must be 0 to 86400000 ms"},
        {"\n\nshot\n", "line 3: shot: file name missing"},
        {"key {Enter\n", "line 1: unknown key {Enter"},
    };
    for (const bad& c : cases) {
        std::string error;
        EXPECT_FALSE(host::queue_script(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.reason) << c.text;
    }
    // The first case has a valid key line before the bad one; its key must not stay queued.
    EXPECT_EQ(dos::kbhit(), 0) << "a refused script queues nothing";
}

TEST_F(Input, ClickHoldsTheButtonWithoutDelayingLaterCommands)
{
    // The release is due at 400, but the wait counts from the press, so x is due at 100.
    script("click 240 230 400\nwait 100\nkey x\n");
    int state = 0, x = 0, y = 0;
    mouse(3, 0, &state, &x, &y);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(x, 240);
    EXPECT_EQ(y, 230);
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_LT(host::now_ms(), 110u);
    mouse(3, 0, &state);
    EXPECT_EQ(state, 1) << "still held at 100 ms";
    // Waiting for the release, as the mouse layer does, always sees it come.
    while (mouse(6, 0) & 1) {
    }
    EXPECT_GE(host::now_ms(), 400u);
    EXPECT_LT(host::now_ms(), 410u);
}

TEST_F(Input, ReleasesDuringADelayAreCounted)
{
    script("click 10 10\nwait 200\nclick 20 20\n");
    dos::delay(1000);
    int count = 0, x = 0, y = 0;
    // Both releases fell within the delay, so the count is 2 while the position is that of the
    // later one.
    int buttons = mouse(6, 0, &count, &x, &y);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    mouse(6, 0, &count);
    EXPECT_EQ(count, 0) << "the count restarts after each call";
}

// A press and its release in the same millisecond (a click over within
// one, as --record writes it) count as in the window: the release waits
// until the program has read the button down and then waited, or polled
// for more than a pass of a screen's loop. Keys behind it come in.
TEST_F(Input, AReleaseInTheSameMillisecondWaitsUntilThePressIsSeen)
{
    script("move 30 40\ndown\nup\nkey x\n");
    EXPECT_EQ(dos::getch(), 'x');
    int state = 0;
    for (int i = 0; i < 20; ++i) {
        mouse(3, 0, &state);
        EXPECT_EQ(state, 1) << "read " << i;
    }
    dos::delay(1);
    mouse(3, 0, &state);
    EXPECT_EQ(state, 0) << "up after a wait";

    support::reset_machine();
    // A hold time of 0 puts press and release at the same millisecond. The reset before it puts
    // the clock back to 0, which the last check relies on.
    script("click 30 40 0\n");
    int reads = 0;
    // The comma makes the call refresh state before it is tested.
    while ((mouse(3, 0, &state), state) == 1) {
        ++reads;
    }
    EXPECT_GE(reads, 20);
    EXPECT_LT(reads, 256) << "up once the program polled for more than a pass";
    EXPECT_EQ(host::now_ms(), 0u);
}

TEST_F(Input, RunWaitingInVainEndsWithCode3)
{
    script("key a\nwait 2000\nkey b\n");
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 'b');
    EXPECT_EQ(stuck_exit_code(), 3);
    // The 60 seconds count from the last key, at 2000, not from the start of the run.
    EXPECT_GE(host::now_ms(), 2000u + 60000u);
    EXPECT_LT(host::now_ms(), 2000u + 60100u);
}

TEST_F(Input, WithoutAScriptTheWaitEndsAfterSixtySeconds)
{
    EXPECT_EQ(stuck_exit_code(), 3);
    EXPECT_GE(host::now_ms(), 60000u);

    // A mouse loop waiting for a release that never comes ends too.
    support::reset_machine();
    script("down left\n");
    try {
        while (mouse(6, 0) & 1) {
        }
        // Reached only if the loop ends by itself, which it must not, as the script has no up.
        ADD_FAILURE() << "the button was released";
    } catch (const host::exit_request& e) {
        EXPECT_EQ(e.code, 3);
    }
}

TEST_F(Input, PollsCostNoTimeAndALoopThatOnlyPollsJumpsToTheNextEvent)
{
    script("wait 5000\nkey x\nwait 250\nclick 30 40 0\n");
    // These 200 polls in a row are still too few to make the clock jump.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(dos::kbhit(), 0);
        mouse(3);
    }
    EXPECT_EQ(host::now_ms(), 0u) << "polls cost no virtual time";
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_EQ(host::now_ms(), 5000u) << "the clock jumps to the key, not past it";
    int count = 0;
    // Function 5 reports presses since its last call. With a hold of 0 the button may already be
    // up again, so the loop also ends on the count.
    while (mouse(5, 0, &count) == 0 && count == 0) {
    }
    EXPECT_EQ(host::now_ms(), 5250u);
}

// A run that waits in vain names the screen it waits on by the longest text
// still shown there, whether its loop only polls or also waits.
TEST_F(Input, RunWaitingInVainNamesTheScreen)
{
    int driver = gfx::EGA, mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    gfx::moveto(100, 100);
    gfx::outtext("Insert the next disk");
    gfx::moveto(100, 120);
    gfx::outtext("Gone soon, but a longer text");
    // Filling with colour 0 wipes the second text: 28 characters of 8 pixels reach from x 100 to
    // 323, inside the bar. Of what is left, the first text is longer than "Ok" and gets named.
    gfx::setfillstyle(gfx::SOLID_FILL, 0);
    gfx::bar(100, 120, 400, 127);
    gfx::moveto(100, 140);
    gfx::outtext("Ok");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(stuck_exit_code(), 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "qninst: no more input: stuck in a key wait for 60 s (at 60000 ms) on the screen showing "
              "\"Insert the next disk\"\n");

    support::reset_machine();
    ::testing::internal::CaptureStderr();
    try {
        for (;;) {
            // Time spent in delays counts towards the 60 seconds too. Polling both devices changes
            // the wording to a key or mouse wait, and after the reset there is no text to quote.
            dos::delay(100);
            mouse(3);
            dos::kbhit();
        }
    } catch (const host::exit_request& e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "qninst: no more input: stuck in a key or mouse wait for 60 s (at 60000 ms)\n");
}

}  // namespace
