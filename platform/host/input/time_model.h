// How time passes on the machine: the clock, the polls and waits through
// which the program lets it pass, when an idle screen sleeps, when a
// headless run is stuck, and every timing constant those rules use.
//
// A poll costs no time, real or virtual: time passes only in the program's
// waits, which last exactly their length. A screen that polls without
// waiting is recognised by its polls: once it has polled many times in a
// row and nothing came in, it has nothing to do until the next input, and
// the clock lets time pass until that input is due.
#pragma once

#include <chrono>
#include <cstdint>

namespace host::layer {

// ---- The timing constants. ----

// More polls in a row than any screen makes in one pass of its loop.
constexpr int idle_after_polls = 256;
// Virtual ms of fruitless waiting after which a headless run ends.
constexpr std::uint64_t stuck_after_ms = 60000;
// The longest a blocked wait sleeps when nothing at all is due.
constexpr std::uint64_t idle_wake_ms = 5000;
// The most a wait loses to the window's work in the polls before it: a
// showing takes a few milliseconds, and a pointer moved for long between
// two waits must not swallow the second.
constexpr std::chrono::steady_clock::duration most_overhead_taken = std::chrono::milliseconds(10);
// Polls for which a pressed button stays down once the program has seen
// it, unless the program waits first: more than one pass of any screen's
// loop, fewer than make it idle.
constexpr std::uint64_t hold_polls = 64;
static_assert(hold_polls < idle_after_polls, "a held release goes through before the program idles");
// How often the window's keeper asks a program that works without polling
// to serve the display.
constexpr int work_fps = 30;

// ---- The clock. ----

// What the machine's time runs on: virtual milliseconds, which move only
// when the program waits, or real time.
class clock {
public:
    virtual ~clock() = default;
    // Time starts again at 0.
    virtual void reset() = 0;
    // The time since the reset.
    virtual std::chrono::steady_clock::duration elapsed() = 0;
    // Within a wait, nothing is due for ms: virtual time advances by ms,
    // real time sleeps that long, woken sooner by the display's events.
    virtual void pass(std::uint64_t ms) = 0;
    // A wait begins or its sleep ended: in real time the display's events
    // are taken in and a pending interrupt ends the run; virtual time
    // passes with nothing from outside, and a headless run honours an
    // interrupt at its next poll.
    virtual void look_out() = 0;
    // The program only polls and the next scripted event is ms away (any
    // amount when none is): virtual time advances to it, real time sleeps
    // until it, for idle_wake_ms at most, woken sooner by the display's
    // events.
    virtual void idle(std::uint64_t ms) = 0;
    // Whether input comes from the script alone, so that a run whose
    // script is used up can only wait in vain.
    virtual bool scripted_only() const = 0;
};

// The clock of a window: real time, read from `source` (the steady clock;
// a test gives its own).
class real_time final : public clock {
public:
    using time_source = std::chrono::steady_clock::time_point (*)();
    explicit real_time(time_source source);
    void reset() override;
    std::chrono::steady_clock::duration elapsed() override;
    void pass(std::uint64_t ms) override;
    void look_out() override;
    void idle(std::uint64_t ms) override;
    bool scripted_only() const override;

private:
    time_source source_;
    std::chrono::steady_clock::time_point start_;
};

// The clock the adapter goes with, virtual or real, starting again at 0.
void reset_clock(bool virtual_time);
// For tests: a clock of their own as real time (nullptr: the steady
// clock's again), started at 0.
void use_real_clock(clock* replacement);
// Milliseconds since the clock's reset.
std::uint64_t clock_now();

// ---- Polls and waits. ----

enum class wait_kind { key, mouse };
// One poll of the keyboard or mouse: honours a pending interrupt, takes in
// the display's events and the due script events, and costs no time. After
// idle_after_polls polls in a row in which nothing came in, the program
// only polls: the clock idles until the next scripted event, and a
// headless run that has none left ends (code 3).
void poll(wait_kind kind);
// delay and sleep: exactly ms, virtual or real; in real time asleep on the
// display's events, which are taken in as they come.
void wait_ms(std::uint64_t ms);
// How many polls and waits the program has made since the reset.
std::uint64_t polls_made();
std::uint64_t waits_made();
// At the machine's reset: no polls or waits made, none of the window's
// time taken, no interrupt pending.
void reset_waiting();

// The click-hold rule: a press the program saw when polls_made() and
// waits_made() were `polls` and `waits` has been held long enough once the
// program has waited since, or polled hold_polls times.
bool held_long_enough(std::uint64_t polls, std::uint64_t waits);

// Takes in the display's events, shows what was drawn, honours an
// interrupt: what the program does at a checkpoint when serving is due
// (the machine puts it into work_server at its reset).
void serve_during_work();

}  // namespace host::layer
