// The installer in a real window on a virtual X display: the welcome screen
// shows at the window's scale and aspect, Escape ends the program, a
// termination request is honoured while it waits, a recorded window run
// replays headless to the same drive, and a resized or full-screen window
// shows the whole picture in its shape between black bars.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"

#include <gtest/gtest.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// How long any one thing may take before the test gives up on it: far
// more than it ever needs, so that a machine busy with other work slows
// the tests down without failing them. Every wait ends as soon as what it
// waits for has happened.
constexpr auto patience = 120s;

bool installed(const char* program)
{
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A child process with extra environment and its output in files.
// With pass_fd >= 0 the child gets that descriptor as its descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const std::string& out_file, const std::string& cwd = "", int pass_fd = -1)
{
    // The extra entries replace inherited ones of the same name.
    std::vector<std::string> env_strings = extra_env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& x : extra_env) {
            replaced = replaced || x.rfind(name, 0) == 0;
        }
        if (!replaced) {
            env_strings.push_back(entry);
        }
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const auto& e : env_strings) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (pass_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, pass_fd, 3);
    }
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int exit_code(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Checks `done` every `step` until it holds or `limit` has passed; whether
// it held.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = 20ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

// Exit code after at most `limit`, or -1 (the child is then killed).
int wait_for(pid_t pid, std::chrono::milliseconds limit)
{
    int status = 0;
    if (wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        return exit_code(status);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int run_quietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string output_of(const std::string& command)
{
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[256];
        while (std::fgets(chunk, sizeof chunk, p) != nullptr) {
            text += chunk;
        }
        pclose(p);
    }
    return text;
}

struct picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    unsigned colour(int x, int y) const
    {
        std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return rgb[at] << 16 | rgb[at + 1] << 8 | rgb[at + 2];
    }
};

// The welcome screen at scale 1 without the 4:3 shape: its blue title and
// its grey tray.
bool shows_plain_welcome(const picture& q)
{
    return q.width == 640 && q.height == 350 && q.colour(100, 40) == 0x0000AA && q.colour(300, 200) == 0x555555;
}

// The location dialog, whose tray lies lower than the welcome screen's.
bool shows_dialog_tray(const picture& q)
{
    return q.colour(300, 200) == 0xAAAAAA && q.colour(300, 220) == 0x555555;
}

// A binary PPM (P6, maxval 255).
bool read_ppm(const std::string& path, picture* p)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> p->width >> p->height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || p->width <= 0 || p->height <= 0) {
        return false;
    }
    p->rgb.resize(static_cast<std::size_t>(p->width) * p->height * 3);
    in.read(reinterpret_cast<char*>(p->rgb.data()), static_cast<std::streamsize>(p->rgb.size()));
    return static_cast<bool>(in);
}

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (!installed(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        dir_ = support::make_temp_dir("window");
        // The server picks a free display itself and names it on the pipe,
        // so tests running side by side never share one.
        int names[2];
        ASSERT_EQ(pipe(names), 0);
        // -noreset: the test's own short-lived clients (xdotool, import)
        // never make the server start over under the installer. The screen
        // holds the 1280 x 1050 window of scale 2 with the 4:3 shape.
        pid_t pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"},
                          {}, dir_ + "/xvfb.log", "", names[1]);
        close(names[1]);
        std::string number;
        char c;
        while (read(names[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(names[0]);
        if (pid > 0 && !number.empty()) {
            xvfb_ = pid;
            display_ = ":" + number;
        } else if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (xvfb_ < 0) {
            GTEST_SKIP() << "no X display could be started";
        }
        // The server names its display once it listens; the installer starts
        // only when the server also answers a client.
        bool server_ended = false;
        bool answers = wait_until(
            [&] {
                server_ended = waitpid(xvfb_, nullptr, WNOHANG) == xvfb_;
                return server_ended || run_quietly("DISPLAY=" + display_ + " xdotool getdisplaygeometry") == 0;
            },
            patience, 50ms);
        if (server_ended) {
            xvfb_ = -1;
        }
        ASSERT_TRUE(answers && !server_ended)
            << "the X server on " << display_ << " does not answer: " << support::read_file(dir_ + "/xvfb.log");
    }
    void TearDown() override
    {
        if (installer_ > 0 && !exited_) {
            wait_for(installer_, 0ms);
        }
        if (window_manager_ > 0) {
            kill(window_manager_, SIGTERM);
            wait_for(window_manager_, 5000ms);
        }
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            wait_for(xvfb_, 5000ms);
        }
    }

    // The environment an installer runs in: the test's display, and leak
    // checks off, since the display libraries keep memory to the end of the
    // process; the installer's own leaks are the in-process tests' business.
    std::vector<std::string> installer_env() const
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        return {"DISPLAY=" + display_, std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    }
    // Starts the installer, by default at scale 1 with the 4:3 correction:
    // a 640 x 480 window.
    void start_installer(const std::vector<std::string>& window_options = {"--scale", "1"},
                         const std::string& distribution = "", const std::vector<std::string>& extra_env = {})
    {
        std::string a = support::make_temp_dir("window-a"), c = support::make_temp_dir("window-c");
        if (!distribution.empty()) {
            std::filesystem::copy(distribution, a, std::filesystem::copy_options::recursive);
        }
        c_ = c;
        std::vector<std::string> args = {QNINST_BINARY, "--mount", "A=" + a, "--mount", "C=" + c};
        args.insert(args.end(), window_options.begin(), window_options.end());
        std::vector<std::string> env = installer_env();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        installer_ = spawn(args, env, dir_ + "/installer.log", a);
        ASSERT_GT(installer_, 0);
    }
    std::string xdotool(const std::string& args)
    {
        return output_of("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
    }
    // A window manager on the display, for what only one does (full
    // screen): ready once it has announced itself on the root window.
    // false when none is installed.
    bool start_window_manager()
    {
        if (!installed("evilwm") || !installed("xprop")) {
            return false;
        }
        // The server's own cursor font: the virtual server has no others.
        window_manager_ = spawn({"evilwm", "-fn", "cursor"}, {"DISPLAY=" + display_}, dir_ + "/wm.log");
        return window_manager_ > 0 &&
               wait_until(
                   [&] {
                       return output_of("DISPLAY=" + display_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
                                  .find("window id") != std::string::npos;
                   },
                   patience, 50ms);
    }
    // The window's size, as "WIDTHxHEIGHT".
    std::string size_of(const std::string& window)
    {
        std::istringstream lines(xdotool("getwindowgeometry --shell " + window));
        std::string line, w, h;
        while (std::getline(lines, line)) {
            if (line.rfind("WIDTH=", 0) == 0) {
                w = line.substr(6);
            } else if (line.rfind("HEIGHT=", 0) == 0) {
                h = line.substr(7);
            }
        }
        return w + "x" + h;
    }
    // Sends the keys (xdotool's names) to the window, which shows what
    // it waits for; whether its size then becomes `size`.
    bool key_gives_size(const std::string& window, const std::string& keys, const std::string& size)
    {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers " + keys);
        return wait_until([&] { return size_of(window) == size || ended(); }, patience, 50ms) &&
               size_of(window) == size;
    }

    // Whether the installer has ended; its exit code is then in code_.
    bool ended()
    {
        int status = 0;
        if (!exited_ && waitpid(installer_, &status, WNOHANG) == installer_) {
            exited_ = true;
            code_ = exit_code(status);
        }
        return exited_;
    }
    // The installer's visible window, "" when it ends or none comes.
    std::string find_window()
    {
        std::string id;
        wait_until(
            [&] {
                std::istringstream ids(xdotool("search --onlyvisible --name 'Quintrel'"));
                return static_cast<bool>(ids >> id) || ended();
            },
            patience, 50ms);
        return id;
    }
    bool screenshot(const std::string& window, picture* p)
    {
        std::string path = dir_ + "/window.ppm";
        std::string command = "DISPLAY=" + display_ + " import -window " + window + " -depth 8 ppm:" + path;
        return std::system(command.c_str()) == 0 && read_ppm(path, p);
    }
    // Screenshots of the window until one shows what `shows` looks for;
    // false when the installer ends first or none does (*p is the last).
    bool wait_until_shown(const std::string& window, picture* p, const std::function<bool(const picture&)>& shows)
    {
        bool seen = false;
        wait_until([&] { return (seen = screenshot(window, p) && shows(*p)) || ended(); }, patience, 100ms);
        return seen;
    }
    // The welcome screen at scale 1 with the 4:3 correction: the blue title
    // strip, the light grey work area and the dark grey hatch of the
    // desktop. The installer waits for input once it shows.
    static bool shows_welcome(const picture& q)
    {
        return q.width == 640 && q.height == 480 && shown(q, 100, 40) == 0x0000AA && shown(q, 60, 80) == 0xAAAAAA &&
               shown(q, 590, 300) == 0xAAAAAA;
    }
    std::string log()
    {
        return support::read_file(dir_ + "/installer.log");
    }
    // On a loaded machine an event can come before the window is ready for
    // it, so the input is sent again until the program ends (a second Escape
    // or press on Cancel changes nothing). The exit code, -1 when it never
    // ends.
    int repeat_until_exit(const std::function<void()>& send)
    {
        wait_until(
            [&] {
                if (ended()) {
                    return true;
                }
                send();
                return wait_until([&] { return ended(); }, 500ms);
            },
            patience, 0ms);
        return exit_within(0ms);
    }
    // The exit code once the installer ends, -1 when it does not (it is
    // then killed).
    int exit_within(std::chrono::milliseconds limit)
    {
        if (!ended()) {
            code_ = wait_for(installer_, limit);
            exited_ = true;
        }
        return code_;
    }

    // A screen pixel of the 640 x 350 image in the 640 x 480 window.
    static unsigned shown(const picture& p, int x, int y)
    {
        return p.colour(x, y * 480 / 350);
    }

    std::string dir_, display_, c_;
    pid_t xvfb_ = -1;
    pid_t window_manager_ = -1;
    pid_t installer_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

TEST_F(Window, WelcomeScreenShowsAndEscapeEndsTheProgram)
{
    start_installer();
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    bool welcome = wait_until_shown(window, &p, shows_welcome);
    ASSERT_TRUE(welcome) << log() << "window " << p.width << " x " << p.height << ", title strip " << std::hex
                         << shown(p, 100, 40) << ", work area " << shown(p, 60, 80);
    EXPECT_EQ(shown(p, 0, 0), 0x555555u);
    EXPECT_EQ(shown(p, 639, 10), 0x000000u) << "the three rightmost columns stay black";

    int code = repeat_until_exit([&] {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers Escape");
    });
    EXPECT_EQ(code, 0) << log();
}

TEST_F(Window, ClickOnCancelAtDoubleScaleWithoutAspectCorrection)
{
    start_installer({"--scale", "2", "--no-aspect"});
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    bool welcome = wait_until_shown(window, &p, [](const picture& q) {
        return q.width == 1280 && q.height == 700 && q.colour(2 * 100, 2 * 40) == 0x0000AA &&
               q.colour(2 * 590 + 1, 2 * 300 + 1) == 0xAAAAAA;
    });
    ASSERT_TRUE(welcome) << log() << "window " << p.width << " x " << p.height;
    // The middle of the Cancel button (365, 220, 435, 242).
    int code = repeat_until_exit([&] {
        xdotool("mousemove --window " + window + " " + std::to_string(2 * 400) + " " + std::to_string(2 * 231));
        std::this_thread::sleep_for(100ms);
        xdotool("mousedown 1");
        std::this_thread::sleep_for(200ms);
        xdotool("mouseup 1");
    });
    EXPECT_EQ(code, 0) << log();
}

// From scale 2 on, the 4:3 shape gives every screen row the same number of
// window rows: at scale 2, screen pixel (x, y) is the 2 x 3 block at
// (2x, 3y). Uneven rows would split some of the welcome screen's
// horizontal edges inside a block, or move the edges below.
TEST_F(Window, DoubleScaleWithAspectCorrectionShowsEachScreenRowThreeTimes)
{
    start_installer({"--scale", "2"});
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    bool welcome = wait_until_shown(window, &p, [](const picture& q) {
        return q.width == 1280 && q.height == 1050 && q.colour(2 * 100, 3 * 40) == 0x0000AA &&
               q.colour(2 * 60, 3 * 80) == 0xAAAAAA && q.colour(2 * 590, 3 * 300) == 0xAAAAAA;
    });
    ASSERT_TRUE(welcome) << log() << "window " << p.width << " x " << p.height;

    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.colour(x, y) != p.colour(x - x % 2, y - y % 3) && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
        }
    }
    EXPECT_EQ(differing, 0) << "window pixels unlike the top left of their 2 x 3 block, the first at (" << first_x
                            << ", " << first_y << ")";

    // Both sides of the title strip's top, bottom and left edges, and the
    // corners of the screen.
    const struct {
        int x, y;
        unsigned colour;
    } known[] = {
        {100, 30, 0x000000}, {100, 31, 0x0000AA}, {100, 45, 0x0000AA}, {100, 46, 0x000000}, {100, 47, 0xAAAAAA},
        {30, 40, 0x000000},  {31, 40, 0x0000AA},  {0, 0, 0x555555},    {639, 10, 0x000000}, {590, 300, 0xAAAAAA},
    };
    for (const auto& k : known) {
        for (int dy = 0; dy < 3; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                EXPECT_EQ(p.colour(2 * k.x + dx, 3 * k.y + dy), k.colour)
                    << "screen (" << k.x << ", " << k.y << ") at window (" << 2 * k.x + dx << ", " << 3 * k.y + dy
                    << ")";
            }
        }
    }

    int code = repeat_until_exit([&] {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers Escape");
    });
    EXPECT_EQ(code, 0) << log();
}

TEST_F(Window, TerminationIsHonouredWhileWaitingForInput)
{
    start_installer();
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    ASSERT_TRUE(wait_until_shown(window, &p, shows_welcome)) << log();
    kill(installer_, SIGTERM);
    EXPECT_EQ(exit_within(patience), 1);
    EXPECT_NE(log().find("installation interrupted"), std::string::npos) << log();
}

// Install is clicked, then Enter, N and Enter typed at once (they wait in
// the keyboard buffer for the dialog, the offer and the notice); the
// recording of that window run, replayed headless onto an empty drive,
// installs the same tree.
TEST_F(Window, RecordedRunReplaysHeadlessToTheSameTree)
{
    const std::string recording = dir_ + "/run.script";
    start_installer({"--scale", "1", "--no-aspect", "--record", recording}, DEMO_DIR);
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    ASSERT_TRUE(wait_until_shown(window, &p, shows_plain_welcome)) << "welcome";
    bool dialog = false;
    for (int attempt = 0; attempt < 20 && !dialog; ++attempt) {
        xdotool("mousemove --window " + window + " 240 231");
        std::this_thread::sleep_for(100ms);
        xdotool("mousedown 1");
        std::this_thread::sleep_for(200ms);
        xdotool("mouseup 1");
        dialog = wait_until_shown(window, &p, shows_dialog_tray);
    }
    ASSERT_TRUE(dialog) << log();
    xdotool("windowfocus --sync " + window);
    xdotool("key --clearmodifiers Return n Return");
    // The closing lines then stay in the window until a key. They reach
    // standard output before the window shows them again, and a key sent
    // while it is hidden goes elsewhere: the key is sent until it counts.
    EXPECT_TRUE(wait_until([&] { return log().find("To use Quintrel") != std::string::npos; }, patience)) << log();
    EXPECT_EQ(repeat_until_exit([&] {
                  // Without --sync: a hidden window never takes the focus.
                  xdotool("windowfocus " + window);
                  xdotool("key --clearmodifiers space");
              }),
              0)
        << log();
    installer_ = -1;
    const std::string script = support::read_file(recording);
    ASSERT_NE(script.find("down left"), std::string::npos) << script;

    std::string a = support::make_temp_dir("replay-a"), c = support::make_temp_dir("replay-c");
    std::filesystem::copy(DEMO_DIR, a, std::filesystem::copy_options::recursive);
    support::run_result replay = support::run_program(
        {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c, "--script", recording});
    EXPECT_EQ(replay.code, 0) << replay.err << script;
    std::vector<std::string> installed = support::list_dir(c_ + "/QN");
    EXPECT_EQ(installed.size(), 14u);
    EXPECT_EQ(support::list_dir(c + "/QN"), installed);
    for (const std::string& name : installed) {
        EXPECT_EQ(support::read_file(c + "/QN/" + name), support::read_file(c_ + "/QN/" + name)) << name;
    }
}

// A dry run that spilled its file data, interrupted by SIGTERM while it
// copies or waits at the AUTOEXEC.BAT offer, ends as an interruption and
// takes its spill folder with it.
TEST_F(Window, InterruptedDryRunLeavesNoSpillFolder)
{
    const std::string tmp = support::make_temp_dir("window-tmp");
    start_installer({"--scale", "1", "--no-aspect", "--dry-run"}, DEMO_DIR,
                    {"TMPDIR=" + tmp, "QNINST_DRY_RUN_MEMORY=0"});
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    ASSERT_TRUE(wait_until_shown(window, &p, shows_plain_welcome)) << "welcome";
    bool dialog = false;
    for (int attempt = 0; attempt < 20 && !dialog; ++attempt) {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers i");
        dialog = wait_until_shown(window, &p, shows_dialog_tray);
    }
    ASSERT_TRUE(dialog) << log();
    // Ok in the dialog, until the first write has made the spill folder.
    const bool spilled = wait_until(
        [&] {
            xdotool("windowfocus --sync " + window);
            xdotool("key --clearmodifiers Return");
            return wait_until([&] { return !support::list_dir(tmp).empty() || ended(); }, 5000ms);
        },
        patience, 0ms);
    ASSERT_TRUE(spilled && !ended()) << log();
    kill(installer_, SIGTERM);
    EXPECT_EQ(exit_within(patience), 1) << log();
    EXPECT_NE(log().find("installation interrupted"), std::string::npos) << log();
    EXPECT_EQ(support::list_dir(tmp), std::vector<std::string>{});
}

// Clicks as xdotool sends them, the press and the release back to back:
// each counts in the window, and the recording, in which a press and its
// release may fall in the same millisecond, replays headless to the same
// screens: the target typed after a click on its line, No to the
// AUTOEXEC.BAT offer and Ok on the notice.
TEST_F(Window, ClicksOfNoLengthRecordedInTheWindowReplayAlike)
{
    const std::string recording = dir_ + "/run.script";
    start_installer({"--scale", "1", "--no-aspect", "--record", recording}, DEMO_DIR);
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    auto click = [&](int x, int y) {
        xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    };
    // Each click is sent again until its screen shows: one sent before the
    // window takes input is lost, and a second one lands where nothing is.
    auto click_until = [&](int x, int y, const std::function<bool(const picture&)>& shows) {
        bool seen = false;
        for (int attempt = 0; attempt < 20 && !seen; ++attempt) {
            click(x, y);
            seen = wait_until_shown(window, &p, shows);
        }
        return seen;
    };
    ASSERT_TRUE(wait_until_shown(window, &p, shows_plain_welcome)) << "welcome";
    ASSERT_TRUE(click_until(240, 231, [](const picture& q) { return q.colour(437, 245) == 0xFFFFFF; }))
        << "the location dialog\n"
        << log();
    ASSERT_TRUE(click_until(300, 164, [](const picture& q) { return q.colour(550, 164) == 0x0000AA; }))
        << "the target field\n"
        << log();
    xdotool("windowfocus --sync " + window);
    xdotool("type --delay 150 'C:\\QX'");
    xdotool("key --clearmodifiers Return");
    const auto offer = [](const picture& q) {
        return q.colour(374, 240) == 0xFFFFFF && q.colour(444, 262) == 0x555555;
    };
    const auto notice = [](const picture& q) {
        return q.colour(285, 240) == 0xFFFFFF && q.colour(355, 262) == 0x555555 && q.colour(374, 240) == 0xAAAAAA;
    };
    ASSERT_TRUE(wait_until_shown(window, &p, [](const picture& q) { return q.colour(550, 164) == 0xAAAAAA; }))
        << "the field closed\n"
        << log();
    click(470, 251);
    ASSERT_TRUE(wait_until_shown(window, &p, offer)) << "the AUTOEXEC.BAT offer\n" << log();
    ASSERT_TRUE(click_until(409, 251, notice)) << "the notice\n" << log();
    click(320, 251);
    EXPECT_TRUE(wait_until([&] { return log().find("To use Quintrel") != std::string::npos; }, patience)) << log();
    EXPECT_EQ(repeat_until_exit([&] { click(320, 200); }), 0) << log();
    installer_ = -1;
    const std::string script = support::read_file(recording);
    EXPECT_EQ(script.find("\nwait 0\n"), std::string::npos) << script;
    EXPECT_EQ(support::list_dir(c_), std::vector<std::string>{"QX"}) << script;

    std::string a = support::make_temp_dir("replay-a"), c = support::make_temp_dir("replay-c");
    std::filesystem::copy(DEMO_DIR, a, std::filesystem::copy_options::recursive);
    support::run_result replay = support::run_program(
        {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c, "--script", recording});
    EXPECT_EQ(replay.code, 0) << replay.err << script;
    EXPECT_EQ(support::list_dir(c), support::list_dir(c_)) << script;
    std::vector<std::string> installed = support::list_dir(c_ + "/QX");
    EXPECT_EQ(installed.size(), 14u);
    EXPECT_EQ(support::list_dir(c + "/QX"), installed);
    for (const std::string& name : installed) {
        EXPECT_EQ(support::read_file(c + "/QX/" + name), support::read_file(c_ + "/QX/" + name)) << name;
    }
}

// Answers given up front in a window: the screens show and go on by
// themselves, and the run ends as one at the keyboard would.
TEST_F(Window, AnsweredRunShowsItsScreensAndInstalls)
{
    start_installer({"--scale", "1", "--autoexec", "no"}, DEMO_DIR);
    ASSERT_NE(find_window(), "") << log();
    EXPECT_EQ(wait_for(installer_, 120000ms), 0) << log();
    installer_ = -1;
    EXPECT_EQ(support::list_dir(c_ + "/QN").size(), 14u) << log();
    EXPECT_NE(log().find("To use Quintrel, type 'QN' at any DOS prompt."), std::string::npos) << log();
}

// --uninstall in a window: after an installation, its screen shows in
// the main window with Ok and Cancel in the tray; Enter takes the
// installation back, and the closing text screen says so until a key.
TEST_F(Window, UninstallShowsItsScreenAndEnterTakesTheInstallationBack)
{
    start_installer({"--scale", "1", "--autoexec", "no"}, DEMO_DIR);
    ASSERT_NE(find_window(), "") << log();
    ASSERT_EQ(wait_for(installer_, 120000ms), 0) << log();
    ASSERT_EQ(support::list_dir(c_ + "/QN").size(), 14u) << log();

    installer_ = spawn({QNINST_BINARY, "--uninstall", "--mount", "C=" + c_, "--scale", "1"}, installer_env(),
                       dir_ + "/installer.log");
    ASSERT_GT(installer_, 0);
    const std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    // The top edges of both buttons, white where the welcome screen's
    // Install and Cancel have their dark bottom edges.
    const bool screen = wait_until_shown(window, &p, [](const picture& q) {
        return q.width == 640 && q.height == 480 && shown(q, 100, 40) == 0x0000AA && shown(q, 210, 241) == 0xFFFFFF &&
               shown(q, 400, 241) == 0xFFFFFF;
    });
    ASSERT_TRUE(screen) << log() << "window " << p.width << " x " << p.height;
    EXPECT_TRUE(std::filesystem::exists(c_ + "/QN/QUINTREL.EXE")) << "nothing goes before Ok";

    int code = repeat_until_exit([&] {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers Return");
    });
    EXPECT_EQ(code, 0) << log();
    EXPECT_FALSE(std::filesystem::exists(c_ + "/QN")) << log();
    EXPECT_NE(log().find("C:\\QN: uninstalled\n"), std::string::npos) << log();
}

// An answered run never waits for input, yet each answered screen is
// where it would have: a termination request ends it there.
TEST_F(Window, AnsweredRunHonoursTermination)
{
    start_installer({"--scale", "1", "--autoexec", "no"}, DEMO_DIR);
    ASSERT_NE(find_window(), "") << log();
    kill(installer_, SIGTERM);
    EXPECT_EQ(wait_for(installer_, 60000ms), 1) << log();
    installer_ = -1;
    EXPECT_NE(log().find("installation interrupted"), std::string::npos) << log();
}

// A screen pixel as the picture shows it, at (left, top) in the window and
// picture_width x picture_height large: the window pixel at the middle of
// the ones that show it.
unsigned shown_in(const picture& p, int left, int top, int picture_width, int picture_height, int x, int y)
{
    const int px = (x * picture_width + picture_width / 2) / 640, py = (y * picture_height + picture_height / 2) / 350;
    return p.colour(left + px, top + py);
}

// The welcome screen in a picture of that place and size, between black
// bars: the title strip, the work area, the hatch and the bars.
bool shows_welcome_in(const picture& q, int left, int top, int picture_width, int picture_height)
{
    auto at = [&](int x, int y) { return shown_in(q, left, top, picture_width, picture_height, x, y); };
    bool bars = true;
    for (int y = 0; y < q.height; y += 7) {
        for (int x = 0; x < q.width; x += 7) {
            const bool inside = x >= left && x < left + picture_width && y >= top && y < top + picture_height;
            bars = bars && (inside || q.colour(x, y) == 0x000000);
        }
    }
    return bars && at(100, 40) == 0x0000AA && at(60, 80) == 0xAAAAAA && at(590, 300) == 0xAAAAAA &&
           at(0, 0) == 0x555555;
}

// The window, resized by the desktop, shows the whole picture as large as
// its 4:3 shape allows, in the middle between black bars; a click still
// lands on the button under the pointer.
TEST_F(Window, ResizedWindowScalesThePictureBetweenBlackBars)
{
    start_installer();
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    ASSERT_TRUE(wait_until_shown(window, &p, shows_welcome)) << log();
    // 1000 x 500: the 4:3 picture is 666 x 500, 167 columns in.
    xdotool("windowsize " + window + " 1000 500");
    const bool fitted = wait_until_shown(window, &p, [](const picture& q) {
        return q.width == 1000 && q.height == 500 && shows_welcome_in(q, 167, 0, 666, 500);
    });
    ASSERT_TRUE(fitted) << log() << "window " << p.width << " x " << p.height << ", left bar " << std::hex
                        << p.colour(80, 250) << ", title strip " << shown_in(p, 167, 0, 666, 500, 100, 40);
    // Taller than wide: 500 x 700 holds a 500 x 375 picture, 162 rows down.
    xdotool("windowsize " + window + " 500 700");
    EXPECT_TRUE(wait_until_shown(
        window, &p,
        [](const picture& q) { return q.width == 500 && q.height == 700 && shows_welcome_in(q, 0, 162, 500, 375); }))
        << "window " << p.width << " x " << p.height;
    // The middle of the Cancel button (365, 220, 435, 242).
    const int x = (400 * 500 + 250) / 640, y = 162 + (231 * 375 + 175) / 350;
    int code = repeat_until_exit([&] {
        xdotool("mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y));
        std::this_thread::sleep_for(100ms);
        xdotool("mousedown 1");
        std::this_thread::sleep_for(200ms);
        xdotool("mouseup 1");
    });
    EXPECT_EQ(code, 0) << log();
}

// F11 makes the window fill the screen, the picture in its shape between
// bars (here 640 x 350 square pixels: 1600 x 875, 162 rows down), and
// Alt+Enter makes it a window again; the installer sees neither key.
TEST_F(Window, FullScreenComesAndGoesWithF11AndAltEnter)
{
    if (!start_window_manager()) {
        GTEST_SKIP() << "no window manager (evilwm, xprop) to make a window full screen";
    }
    start_installer({"--scale", "1", "--no-aspect"});
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    picture p;
    ASSERT_TRUE(wait_until_shown(window, &p, [](const picture& q) { return shows_welcome_in(q, 0, 0, 640, 350); }))
        << log();
    ASSERT_TRUE(key_gives_size(window, "F11", "1600x1200")) << log() << size_of(window);
    EXPECT_TRUE(wait_until_shown(window, &p, [](const picture& q) { return shows_welcome_in(q, 0, 162, 1600, 875); }))
        << "window " << p.width << " x " << p.height << ", top bar " << std::hex << p.colour(800, 80);
    ASSERT_TRUE(key_gives_size(window, "alt+Return", "640x350")) << log() << size_of(window);
    EXPECT_TRUE(wait_until_shown(window, &p, [](const picture& q) { return shows_welcome_in(q, 0, 0, 640, 350); }));
    EXPECT_FALSE(ended()) << log();
    // The other way round: Alt+Enter first.
    ASSERT_TRUE(key_gives_size(window, "alt+KP_Enter", "1600x1200")) << log() << size_of(window);
    ASSERT_TRUE(key_gives_size(window, "F11", "640x350")) << log() << size_of(window);
    int code = repeat_until_exit([&] {
        xdotool("windowfocus --sync " + window);
        xdotool("key --clearmodifiers Escape");
    });
    EXPECT_EQ(code, 0) << log();
}

// The closing text screen says in its title how it closes, and the keys of
// the full screen change the window without closing it; another key does.
TEST_F(Window, ClosingTextScreenSaysHowItClosesAndKeepsTheFullScreenKeys)
{
    if (!start_window_manager()) {
        GTEST_SKIP() << "no window manager (evilwm, xprop) to make a window full screen";
    }
    // Install, Ok, No to the offer, Ok on the notice: keys wait for the
    // screen that reads them.
    start_installer({"--scale", "1", "--keys", "i{Enter}n{Enter}"}, DEMO_DIR);
    std::string window = find_window();
    ASSERT_NE(window, "") << log();
    std::string title;
    const bool titled = wait_until(
        [&] {
            title = xdotool("getwindowname " + window);
            return title.find("a key or a click closes this window") != std::string::npos || ended();
        },
        patience, 100ms);
    ASSERT_TRUE(titled && !ended()) << log() << "title " << title;
    EXPECT_EQ(title, "Quintrel 3.01 installation - a key or a click closes this window\n");
    ASSERT_TRUE(key_gives_size(window, "F11", "1600x1200")) << log() << size_of(window);
    ASSERT_TRUE(key_gives_size(window, "alt+Return", "640x480")) << log() << size_of(window);
    EXPECT_FALSE(ended()) << "a full-screen key closed the text screen\n" << log();
    int code = repeat_until_exit([&] {
        xdotool("windowfocus " + window);
        xdotool("key --clearmodifiers space");
    });
    EXPECT_EQ(code, 0) << log();
}

}  // namespace
