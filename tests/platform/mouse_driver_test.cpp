// The emulated mouse driver behind interrupt 33h and the vector DOS
// function 35h reports for it.
#include "platform/dos.h"
#include "platform/host.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Calls the mouse driver through interrupt 33h and checks the registers it returns against the
// pointer state the host reports. Tests load the four registers with call() and compare the four
// that come back; script() queues moves and button events, which take effect as the virtual clock
// reaches them. Driver state such as the ranges and the show counter lasts from call to call until
// function 0 resets it.
struct result {
    int ax, bx, cx, dx;
};

// The results are unsigned 16-bit values widened to int, so a register of all ones compares equal
// to 0xFFFF, not to -1.
result call(int ax, int bx = 0, int cx = 0, int dx = 0)
{
    dos::REGS r{};
    r.x.ax = static_cast<std::uint16_t>(ax);
    r.x.bx = static_cast<std::uint16_t>(bx);
    r.x.cx = static_cast<std::uint16_t>(cx);
    r.x.dx = static_cast<std::uint16_t>(dx);
    dos::int86(0x33, &r, &r);
    return {r.x.ax, r.x.bx, r.x.cx, r.x.dx};
}

void script(const std::string& text)
{
    std::string error;
    ASSERT_TRUE(host::queue_script(text, &error)) << error;
}

class MouseDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
    }
};

TEST_F(MouseDriver, VectorIsNullWithoutAMouse)
{
    dos::REGS r{};
    dos::SREGS s{};
    // AH 35h asks for a vector and AL 33h names the interrupt; the address comes back in ES:BX.
    r.x.ax = 0x3533;
    dos::intdosx(&r, &r, &s);
    EXPECT_TRUE(s.es != 0 || r.x.bx != 0);

    host::set_mouse_present(false);
    r.x.ax = 0x3533;
    // A non-zero start value shows that the call itself clears ES.
    s.es = 0x1234;
    dos::intdosx(&r, &r, &s);
    EXPECT_EQ(s.es, 0);
    EXPECT_EQ(r.x.bx, 0);
    EXPECT_EQ(call(0).ax, 0) << "no driver answers the reset";
    call(1);
    EXPECT_FALSE(host::pointer_shown());
}

TEST_F(MouseDriver, ResetReportsTwoButtonsAndCentresTheHiddenPointer)
{
    // Moves the pointer off first, so that the centre, 640 / 2 and 350 / 2, can only come from the
    // reset.
    call(4, 0, 10, 10);
    result r = call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    EXPECT_FALSE(host::pointer_shown());
    EXPECT_EQ(host::pointer_x(), 320);
    EXPECT_EQ(host::pointer_y(), 175);
    r = call(3);
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 175);
}

TEST_F(MouseDriver, ShowHideCounterLikeTheRealDriver)
{
    // The counter goes from -1 after the reset to 0 (shown), stays at 0 on the second show, then
    // -1, -2, -1 and 0 again.
    call(0);
    call(1);
    EXPECT_TRUE(host::pointer_shown()) << "one show after the reset";
    call(1);
    call(2);
    EXPECT_FALSE(host::pointer_shown()) << "shows do not count above visible";
    call(2);
    call(1);
    EXPECT_FALSE(host::pointer_shown()) << "two hides need two shows";
    call(1);
    EXPECT_TRUE(host::pointer_shown());
    call(0);
    EXPECT_FALSE(host::pointer_shown());
}

TEST_F(MouseDriver, ButtonStateAndPosition)
{
    call(0);
    // Left is bit 1, right 2 and middle 4: the mask is 1 at 0 ms, 1 + 2 = 3 at 10 ms and 4 at 20
    // ms.
    script("move 275 242\ndown left\nwait 10\ndown right\nwait 10\nup left\nup right\ndown middle\n");
    result r = call(3);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 275);
    EXPECT_EQ(r.dx, 242);
    dos::delay(10);
    EXPECT_EQ(call(3).bx, 3);
    dos::delay(10);
    EXPECT_EQ(call(3).bx, 4);
    call(4, 0, 100, 50);
    r = call(3);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 50);
}

TEST_F(MouseDriver, ReleaseDataPerButton)
{
    call(0);
    script("click 30 40\nwait 300\nmove 5 6\ndown right\nwait 10\nup right\n");
    dos::delay(1000);
    // The left release keeps its own position, although the pointer has moved to 5, 6 since.
    result left = call(6, 0);
    EXPECT_EQ(left.ax, 0);
    EXPECT_EQ(left.bx, 1);
    EXPECT_EQ(left.cx, 30);
    EXPECT_EQ(left.dx, 40);
    result right = call(6, 1);
    EXPECT_EQ(right.bx, 1);
    EXPECT_EQ(right.cx, 5);
    EXPECT_EQ(right.dx, 6);
    EXPECT_EQ(call(6, 0).bx, 0);
}

TEST_F(MouseDriver, RangesClampThePointer)
{
    call(0);
    // The limits are swapped into 100 to 200, and the pointer at 320 is pulled to 200 at once,
    // without a move.
    call(7, 0, 200, 100);  // given the wrong way round
    call(8, 0, 10, 20);
    EXPECT_EQ(host::pointer_x(), 200);
    EXPECT_EQ(host::pointer_y(), 20);
    call(4, 0, 5, 300);
    EXPECT_EQ(host::pointer_x(), 100);
    EXPECT_EQ(host::pointer_y(), 20);
    // Scripted moves are clamped as well: 639, 0 becomes 200, 10.
    script("move 639 0\n");
    result r = call(3);
    EXPECT_EQ(r.cx, 200);
    EXPECT_EQ(r.dx, 10);
    call(0);
    call(4, 0, 639, 349);
    EXPECT_EQ(host::pointer_x(), 639) << "the reset restores the whole screen";
}

TEST_F(MouseDriver, SensitivityIsKept)
{
    call(0);
    // Three different values would show registers mixed up between setting and reading.
    call(26, 30, 70, 99);
    result r = call(27);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.cx, 70);
    EXPECT_EQ(r.dx, 99);
}

}  // namespace
