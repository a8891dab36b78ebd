// Waits and polls in real time, as in a window, on a clock the test moves
// itself: a stand-in window whose showing of the screen takes a set time
// and whose blocked sleeps last exactly what they were asked. A wait lasts
// its length less the time the window's own work took since the last wait
// (at most 10 ms of it), and a program that only polls sleeps until the
// next scripted event, not longer.
#include <chrono>
#include <string>
#include <vector>

#include "platform/answers.h"
#include "platform/host.h"
#include "platform/host/display/display.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/time_model.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

using host::layer::wait_kind;

// The stand-in window's time and what it was asked.
std::chrono::steady_clock::time_point now_on_the_test_clock{};
std::chrono::milliseconds pump_cost{0};  // what taking in and showing costs
std::vector<std::uint64_t> blocks;       // each blocked sleep asked for

std::chrono::steady_clock::time_point test_clock()
{
    return now_on_the_test_clock;
}
host::layer::real_time test_time(test_clock);

bool opens(std::string*)
{
    return true;
}
void nothing() {}
bool pump()
{
    now_on_the_test_clock += pump_cost;
    return false;
}
void warp(int, int) {}
void block(std::uint64_t ms)
{
    blocks.push_back(ms);
    now_on_the_test_clock += std::chrono::milliseconds(ms);
}
void show_text(const std::uint8_t[host::layer::text_rows][host::layer::text_columns]) {}

const host::layer::adapter_ops stand_in_window = {opens, nothing, nothing,   pump,   nothing,
                                                  warp,  block,   show_text, nothing};

class RealTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        now_on_the_test_clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        pump_cost = std::chrono::milliseconds(0);
        blocks.clear();
        host::layer::use_real_clock(&test_time);
        host::layer::use_test_window(&stand_in_window);
        std::string error;
        ASSERT_TRUE(host::layer::open_adapter(&error)) << error;
    }
    void TearDown() override
    {
        host::layer::use_test_window(nullptr);
        host::layer::use_real_clock(nullptr);
        support::reset_machine();
    }
    // Milliseconds on the test clock that a wait of ms lasted.
    static long long timed_wait(std::uint64_t ms)
    {
        const auto from = now_on_the_test_clock;
        host::layer::wait_ms(ms);
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_on_the_test_clock - from).count();
    }
    // Polls, each showing the screen at the cost given.
    static void polls(int count, int cost_ms)
    {
        pump_cost = std::chrono::milliseconds(cost_ms);
        for (int i = 0; i < count; ++i) {
            host::layer::poll(wait_kind::key);
        }
        pump_cost = std::chrono::milliseconds(0);
    }
};

TEST_F(RealTime, AWaitLosesOnlyTheWindowsWorkSinceTheLastWait)
{
    struct wait_case {
        const char* name;
        int polls, cost_ms;  // before the first wait
        bool idle_between;   // the program then polled until idle
        std::uint64_t wait_ms;
        long long first, second;  // what the wait, and one right after it, last
    };
    const wait_case cases[] = {
        {"no_work", 0, 0, false, 100, 100, 100},
        {"work_taken_off_once", 3, 1, false, 100, 97, 100},
        {"at_most_ten_taken_off", 4, 5, false, 100, 90, 100},
        {"work_longer_than_the_wait", 2, 4, false, 5, 0, 5},
        {"work_before_idle_is_nobodys", 3, 3, true, 100, 100, 100},
    };
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.name);
        polls(c.polls, c.cost_ms);
        if (c.idle_between) {
            // Nothing scripted: the window sleeps its longest, then polling
            // goes on.
            blocks.clear();
            polls(host::layer::idle_after_polls, 0);
            EXPECT_EQ(blocks, std::vector<std::uint64_t>{host::layer::idle_wake_ms});
        }
        EXPECT_EQ(timed_wait(c.wait_ms), c.first);
        EXPECT_EQ(timed_wait(c.wait_ms), c.second);
    }
}

// An answered screen stays up for half a second of real time in a window.
TEST_F(RealTime, AnAnsweredScreenStaysHalfASecond)
{
    std::string error;
    ASSERT_TRUE(host::set_answer("autoexec", "no", &error)) << error;
    const auto from = now_on_the_test_clock;
    answers::pause();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(now_on_the_test_clock - from).count(), 500);
}

// A key scripted for later comes when it is due, however long that is
// from now, while the program only polls.
TEST_F(RealTime, AnIdleWindowWakesForTheNextScriptedEvent)
{
    for (const std::uint64_t after : {1u, 1200u, 4999u, 5001u, 12345u}) {
        SCOPED_TRACE(after);
        const std::uint64_t due = host::layer::clock_now() + after;
        host::layer::schedule({{due, host::layer::event_kind::key, 'x', 0, ""}});
        for (int i = 0; i < 100000 && !host::layer::key_waiting(); ++i) {
            host::layer::poll(wait_kind::key);
        }
        ASSERT_TRUE(host::layer::key_waiting());
        EXPECT_EQ(host::layer::clock_now(), due);
        EXPECT_EQ(host::layer::take_key_byte(), 'x');
    }
}

}  // namespace
