// The command line of the emulated machine (host::run) and its refusals.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

// The system's message bus library, which the display library starts, keeps
// a buffer to the end of the process; the leak checker of the sanitizer
// build is told so.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

struct outcome {
    int code;
    std::string err;
    std::string out;
};

// What the entry saw of the machine, for the test to check afterwards.
std::string seen_a, seen_c, seen_start;
int seen_mouse_vector = -1;
bool seen_registered = false;

void probing_entry()
{
    host::set_exit_throws(true);
    seen_a = host::host_path("A:\\");
    seen_c = host::host_path("C:\\");
    char dir[dos::MAXDIR] = {};
    dos::getcurdir(0, dir);
    seen_start = std::string(1, static_cast<char>('A' + dos::getdisk())) + ":\\" + dir;
    dos::REGS r{};
    dos::SREGS s{};
    r.x.ax = 0x3533;
    dos::intdosx(&r, &r, &s);
    seen_mouse_vector = s.es != 0 || r.x.bx != 0;
    seen_registered = gfx::registerfarbgidriver(gfx::egavga_driver) >= 0;
    int driver = gfx::EGA, mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    dos::getch();
}

// A termination request waits for the next poll: a delay does not end
// the run, a keyboard poll does.
bool delay_survived_the_request = false;

void interrupted_entry()
{
    host::set_exit_throws(true);
    int driver = gfx::EGA, mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    std::raise(SIGTERM);
    dos::delay(100);
    delay_survived_the_request = true;
    dos::kbhit();
}

outcome run(std::vector<std::string> args, void (*entry)() = probing_entry)
{
    args.insert(args.begin(), "qninst");
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int code;
    try {
        code = host::run(static_cast<int>(args.size()), argv.data(), entry);
    } catch (const host::exit_request& e) {
        code = e.code;
    }
    std::string out = testing::internal::GetCapturedStdout();
    return {code, testing::internal::GetCapturedStderr(), out};
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        data_ = support::make_temp_dir("xdg");
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        a_ = support::make_temp_dir("drive-a");
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        support::reset_machine();
    }
    std::string data_, a_;
};

TEST_F(Machine, BadOptionsAreRefusedBeforeAnythingRuns)
{
    support::write_file(a_ + "/bad.txt", "key a\nwait soon\n");
    struct refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const refusal cases[] = {
        {{"--headless", "--mount", "Q=/nope"}, "qninst: --mount Q=/nope: no such folder or image\n"},
        {{"--mount", "1=" + a_}, "qninst: --mount 1=" + a_ + ": drive letter must be A to Z\n"},
        {{"--mount", "D=" + a_ + ",free=lots"},
         "qninst: --mount D=" + a_ + ",free=lots: free= must be a number of KB\n"},
        {{"--frobnicate"}, "qninst: --frobnicate: unknown option (see --help)\n"},
        {{"SETUP.EXE"}, "qninst: SETUP.EXE: the installer takes no arguments (see --help)\n"},
        {{"--scale", "x"}, "qninst: --scale x: must be a whole number from 0 to 16\n"},
        {{"--shot"}, "qninst: --shot: value missing\n"},
        {{"--headless=yes"}, "qninst: --headless=yes: takes no value\n"},
        {{"--headless", "--script", a_ + "/bad.txt"},
         "qninst: --script " + a_ + "/bad.txt: line 2: wait: time must be 0 to 86400000 ms\n"},
        {{"--headless", "--script", a_ + "/none.txt"}, "qninst: --script " + a_ + "/none.txt: cannot read the file\n"},
        {{"--headless", "--keys", "{Nope}"}, "qninst: --keys {Nope}: unknown key {Nope}\n"},
        {{"--headless", "--keys", "a", "--keys", "b"}, "qninst: --keys b: only one --keys is taken\n"},
        {{"--headless", "--script", a_ + "/bad.txt", "--script=x"}, "qninst: --script x: only one --script is taken\n"},
        {{"--headless", "--shot", "/nonexistent-folder/end.png"},
         "qninst: --shot /nonexistent-folder/end.png: cannot write into /nonexistent-folder\n"},
    };
    for (const refusal& c : cases) {
        outcome o = run(c.args);
        EXPECT_EQ(o.code, 2) << c.message;
        EXPECT_EQ(o.err, c.message);
        EXPECT_EQ(o.out, "");
    }
    outcome o = run({"--headless", "--start", "M:\\"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.rfind("qninst: --start M:\\: ", 0), 0u) << o.err;
}

// A script is read whole before anything runs, so only a regular file of
// bounded size is taken: a named pipe would wait for a writer, a device or a
// huge file would be read without end.
TEST_F(Machine, ScriptMustBeARegularFileOfAtMostOneMebibyte)
{
    const std::string fifo = a_ + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    support::write_file(a_ + "/big.txt", std::string((1 << 20) + 1, '\n'));
    support::write_file(a_ + "/limit.txt", std::string(1 << 20, '\n'));
    struct script_case {
        std::string file;
        std::string reason;  // empty: taken
    };
    const script_case cases[] = {
        {fifo, "not a regular file"}, {"/dev/zero", "not a regular file"},
        {a_, "not a regular file"},   {a_ + "/big.txt", "larger than 1 MiB"},
        {a_ + "/limit.txt", ""},
    };
    for (const script_case& c : cases) {
        seen_start.clear();
        outcome o = run({"--headless", "--mount", "A=" + a_, "--script", c.file, "--keys", "x"});
        if (c.reason.empty()) {
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(seen_start, "A:\\") << c.file;
        } else {
            EXPECT_EQ(o.code, 2) << c.file;
            EXPECT_EQ(o.err, "qninst: --script " + c.file + ": " + c.reason + "\n");
            EXPECT_EQ(seen_start, "") << "the entry ran for " << c.file;
        }
    }
}

// A signal that is already waiting when the machine starts (here: raised
// while blocked, as a parent may start qninst) ends the run as an
// interruption at the first poll, not by the signal's default action and
// not never.
TEST_F(Machine, SignalBeforeStartIsAnInterruption)
{
    for (int signal : {SIGTERM, SIGINT}) {
        sigset_t one, old;
        sigemptyset(&one);
        sigaddset(&one, signal);
        sigprocmask(SIG_BLOCK, &one, &old);
        std::raise(signal);
        outcome o = run({"--headless", "--mount", "A=" + a_, "--keys", "x"});
        sigprocmask(SIG_UNBLOCK, &one, nullptr);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        EXPECT_EQ(o.code, 1) << signal;
        EXPECT_EQ(o.err, "qninst: installation interrupted\n") << signal;
    }
}

TEST_F(Machine, HelpAndVersion)
{
    outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* option : {"--mount", "--start", "--dos-path", "--headless", "--script", "--keys", "--shot",
                               "--no-mouse", "--scale", "--no-aspect", "--help", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    outcome version = run({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("qninst ", 0), 0u);
}

TEST_F(Machine, OptionsSetTheMachineUp)
{
    std::string c = support::make_temp_dir("drive-c");
    support::write_file(a_ + "/DISK1/README", "x");
    std::string shot = a_ + "/end.png";
    outcome o = run({"--headless", "--mount", "A=" + a_, "--mount=C=" + c + ",free=100", "--start", "A:\\DISK1",
                     "--no-mouse", "--keys", "x", "--shot", shot});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(seen_a.rfind(a_, 0), 0u) << seen_a;
    EXPECT_EQ(seen_c.rfind(c, 0), 0u) << seen_c;
    EXPECT_EQ(seen_start, "A:\\DISK1");
    EXPECT_EQ(seen_mouse_vector, 0);
    EXPECT_TRUE(seen_registered);
    EXPECT_TRUE(support::file_exists(shot));
}

TEST_F(Machine, DefaultDrivesAreTheCurrentFolderAndAPerUserFolder)
{
    outcome o = run({"--headless", "--keys", "x"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(seen_c.rfind(data_ + "/qninst/C", 0), 0u) << seen_c;
    EXPECT_TRUE(support::file_exists(data_ + "/qninst/C"));
    EXPECT_FALSE(seen_a.empty());
    EXPECT_EQ(seen_start, "A:\\");
    EXPECT_EQ(seen_mouse_vector, 1);

    // A run whose keys are used up ends with code 3 and says so.
    o = run({"--headless", "--mount", "A=" + a_});
    EXPECT_EQ(o.code, 3);
    EXPECT_NE(o.err.find("key wait"), std::string::npos) << o.err;
}

// The log's last line tells the interruption from a failure, though both
// end with code 1.
TEST_F(Machine, TerminationIsHonouredAtTheNextPoll)
{
    const std::string log = a_ + "/run.log";
    outcome o = run({"--headless", "--mount", "A=" + a_, "--log", log}, interrupted_entry);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    EXPECT_TRUE(delay_survived_the_request);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "qninst: installation interrupted\n");
    const std::string text = support::read_file(log);
    EXPECT_NE(text.find(" stage=exit result=interrupted code=1\n"), std::string::npos) << text;
}

TEST_F(Machine, WindowAdapterRefusesWithoutADisplay)
{
    // No display named at all, a display that is not there, and a driver
    // named that cannot reach one; SDL's invisible fallbacks do not count.
    struct environment {
        const char* display;
        const char* driver;
    };
    const environment cases[] = {{nullptr, nullptr}, {":4093", nullptr}, {nullptr, "x11"}};
    std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("WAYLAND_DISPLAY");
    for (const environment& e : cases) {
        e.display ? setenv("DISPLAY", e.display, 1) : unsetenv("DISPLAY");
        e.driver ? setenv("SDL_VIDEODRIVER", e.driver, 1) : unsetenv("SDL_VIDEODRIVER");
        support::reset_machine();
        host::use_adapter(host::adapter::window);
        EXPECT_LT(gfx::registerfarbgidriver(gfx::egavga_driver), 0) << (e.display ? e.display : "no DISPLAY");
    }
    unsetenv("SDL_VIDEODRIVER");
    saved.empty() ? unsetenv("DISPLAY") : setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
