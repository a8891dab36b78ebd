// The installer's own time in a real window: keys typed ahead all reach the
// text field, and a click shorter than the field's pass still places the
// cursor. Every wait here is on something seen on the screen, with bounds
// far beyond what any machine needs.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr unsigned grey = 0xAAAAAA, white = 0xFFFFFF, blue = 0x0000AA;
constexpr int field_x = 322, field_y = 160;  // the target field, 30 cells

// Output of a shell command line.
std::string shell(const std::string& line)
{
    std::string out;
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    for (int c; (c = std::fgetc(p)) != EOF;) {
        out += static_cast<char>(c);
    }
    pclose(p);
    return out;
}

// The window's pixels as 0xRRGGBB, at scale 1 without aspect correction:
// one window pixel per screen pixel.
struct frame {
    std::vector<unsigned> pixels;
    unsigned at(int x, int y) const
    {
        const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
        return i < pixels.size() ? pixels[i] : 0xFFFFFFFFu;
    }
};

// A virtual X display with the installer in a window on it, from folders
// A: (empty unless filled) and C: of its own.
class WindowTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "import"}) {
            if (shell(std::string("command -v ") + tool).empty()) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        work_ = support::make_temp_dir("window-time");
        a_ = work_ + "/a";
        c_ = work_ + "/c";
        shell("mkdir -p '" + a_ + "' '" + c_ + "'");
        // -displayfd names a free display on the pipe once it is ready.
        // -noreset: without it the server starts over each time its last
        // client goes, and the test's own short-lived clients (xdotool,
        // import) could leave it doing that just as the installer connects,
        // which then finds no display.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        xvfb_ = fork();
        if (xvfb_ == 0) {
            dup2(ready[1], 3);
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                   nullptr);
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        for (char ch; read(ready[0], &ch, 1) == 1 && ch != '\n';) {
            number += ch;
        }
        close(ready[0]);
        if (number.empty()) {
            GTEST_SKIP() << "no X display could be started";
        }
        display_ = ":" + number;
        // The installer starts only once the server answers a client.
        bool answers = false;
        for (int i = 0; i < 1200 && !answers && waitpid(xvfb_, nullptr, WNOHANG) == 0; ++i) {
            answers = std::system(("DISPLAY=" + display_ + " xdotool getdisplaygeometry >/dev/null 2>&1").c_str()) == 0;
            if (!answers) {
                std::this_thread::sleep_for(50ms);
            }
        }
        ASSERT_TRUE(answers) << "the X server on " << display_ << " does not answer";
    }
    void TearDown() override
    {
        for (pid_t* pid : {&installer_, &xvfb_}) {
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        }
    }

    void start(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {QNINST_BINARY, "--mount", "A=" + a_, "--mount",
                                         "C=" + c_,     "--scale", "1",       "--no-aspect"};
        args.insert(args.end(), extra.begin(), extra.end());
        installer_ = fork();
        if (installer_ == 0) {
            setenv("DISPLAY", display_.c_str(), 1);
            const std::string asan =
                std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":detect_leaks=0";
            setenv("ASAN_OPTIONS", asan.c_str(), 1);
            const int log = ::open((work_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
            if (chdir(a_.c_str()) != 0) {
                _exit(127);
            }
            std::vector<char*> argv;
            for (auto& s : args) {
                argv.push_back(s.data());
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(installer_, 0);
        for (int i = 0; i < 2400 && window_.empty() && !gone(); ++i) {
            window_ = first_word(x("search --onlyvisible --name Quintrel"));
            if (window_.empty()) {
                std::this_thread::sleep_for(50ms);
            }
        }
        ASSERT_NE(window_, "") << (gone() ? "the installer ended first\n" : "") << log();
    }
    // Whether the installer has ended; its status is then in status_. Every
    // waiting loop asks this on each pass, so that a run that ended early
    // fails at once, with its log.
    bool gone()
    {
        if (installer_ > 0 && waitpid(installer_, &status_, WNOHANG) == installer_) {
            installer_ = -1;
            exited_ = true;
        }
        return exited_;
    }
    static std::string first_word(const std::string& text)
    {
        const std::size_t end = text.find_first_of(" \n");
        return text.substr(0, end);
    }
    std::string x(const std::string& args)
    {
        return shell("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
    }
    void keys(const std::string& names)
    {
        x("windowfocus --sync " + window_ + " key --clearmodifiers " + names);
    }
    std::string log()
    {
        return support::read_file(work_ + "/log");
    }

    frame grab()
    {
        frame f;
        const std::string raw =
            shell("DISPLAY=" + display_ + " import -window " + window_ + " -depth 8 rgb:- 2>/dev/null");
        for (std::size_t i = 0; i + 2 < raw.size(); i += 3) {
            auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(raw[i + k])); };
            f.pixels.push_back(byte(0) << 16 | byte(1) << 8 | byte(2));
        }
        return f;
    }
    // Looks at the window every 50 ms for up to `limit` until `seen` holds;
    // false at once when the installer has ended.
    bool until(const std::function<bool(const frame&)>& seen, std::chrono::milliseconds limit = 20000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            if (gone()) {
                return false;
            }
            if (seen(grab())) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // Welcome screen, then I: the location dialog is open.
    void open_dialog()
    {
        auto dialog = [](const frame& f) { return f.at(437, 245) == white; };
        ASSERT_TRUE(until([](const frame& f) { return f.at(60, 80) == grey; })) << log();
        // A key sent before the window takes keys is sent again; one sent
        // twice changes nothing on these two screens.
        for (int i = 0; i < 40 && !until(dialog, 500ms); ++i) {
            keys("i");
        }
        ASSERT_TRUE(until(dialog)) << log();
    }
    // Then T: the target field is open.
    void open_target_field()
    {
        auto field = [](const frame& f) { return f.at(550, 164) == blue; };
        open_dialog();
        for (int i = 0; i < 40 && !until(field, 500ms); ++i) {
            keys("t");
        }
        ASSERT_TRUE(until(field)) << log();
    }
    // The demo distribution as A: (with `change` made to it), and Ok in the
    // dialog: the installation has begun.
    void install_demo(const std::string& change = "true")
    {
        shell("cp -p '" DEMO_DIR "'/* '" + a_ + "/' && cd '" + a_ + "' && " + change);
        ASSERT_TRUE(support::file_exists(a_ + "/QNINST.EXE")) << "no demo distribution in " DEMO_DIR;
        start();
        open_dialog();
        keys("Return");
    }
    // The installer's exit status once it ended, within 20 s; false when it
    // did not.
    bool ended(int* status)
    {
        for (int i = 0; i < 400 && !gone(); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        *status = status_;
        return gone();
    }

    std::string work_, a_, c_, display_, window_;
    pid_t xvfb_ = -1, installer_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// A character is drawn in the cell: white in its upper six rows.
bool character_in(const frame& f, int cell)
{
    for (int y = field_y; y < field_y + 6; ++y) {
        for (int x = field_x + 8 * cell; x < field_x + 8 * cell + 8; ++x) {
            if (f.at(x, y) == white) {
                return true;
            }
        }
    }
    return false;
}

// The cursor's underline in a blank cell.
bool cursor_in(const frame& f, int cell)
{
    for (int x = field_x + 8 * cell; x < field_x + 8 * cell + 8; ++x) {
        if (f.at(x, field_y + 7) != white) {
            return false;
        }
    }
    return true;
}

TEST_F(WindowTime, TwentyKeysTypedAtOnceAllReachTheField)
{
    start();
    open_target_field();
    // Much faster than the field's one key per pass: they wait in the
    // keyboard buffer.
    x("windowfocus --sync " + window_ + " type --delay 5 abcdefghijklmnopqrst");
    const bool all = until([](const frame& f) { return character_in(f, 19); });
    const frame f = grab();
    ASSERT_TRUE(all) << log();
    for (int cell = 0; cell < 20; ++cell) {
        EXPECT_TRUE(character_in(f, cell)) << "cell " << cell;
    }
    for (int cell = 20; cell < 30; ++cell) {
        EXPECT_FALSE(character_in(f, cell)) << "cell " << cell;
    }
}

TEST_F(WindowTime, ClicksShorterThanAPassPlaceTheCursorEveryTime)
{
    start();
    open_target_field();
    const int cells[] = {12, 25, 7, 18, 29, 9, 21, 14, 27, 16};
    for (int cell : cells) {
        const int cx = field_x + 8 * cell + 3, cy = field_y + 3;
        x("mousemove --window " + window_ + " " + std::to_string(cx) + " " + std::to_string(cy));
        // Pressed for 40 ms, well inside the field's 100 ms wait.
        x("mousedown 1 sleep 0.04 mouseup 1");
        // Away again, so that the pointer does not hide the cursor.
        x("mousemove --window " + window_ + " 100 300");
        EXPECT_TRUE(until([cell](const frame& f) { return cursor_in(f, cell); })) << "cell " << cell;
    }
}

// A scale too large for the 1280 x 1024 desktop is reduced to the largest
// that fits (2 at 640 x 350), and said so.
TEST_F(WindowTime, ScaleLargerThanTheDesktopIsReduced)
{
    start({"--scale", "16"});
    std::string size;
    // Generous: a loaded machine may take long to map the window.
    for (int i = 0; i < 2400 && size.find("1280x700") == std::string::npos && !gone(); ++i) {
        size = x("getwindowgeometry " + window_);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(size.find("1280x700"), std::string::npos) << size;
    EXPECT_NE(log().find("qninst: --scale 16 does not fit the desktop: scale 2\n"), std::string::npos) << log();
}

// Black pixels anywhere in the rectangle (edges included).
bool black_within(const frame& f, int left, int top, int right, int bottom)
{
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (f.at(x, y) == 0x000000) {
                return true;
            }
        }
    }
    return false;
}

// After an installation the closing lines stay in the window, on an 80 x 25
// text screen, until a key. Each key goes in once its screen shows.
TEST_F(WindowTime, ClosingLinesStayInTheWindowUntilAKey)
{
    install_demo();
    // Eleven files a second apart, then the extraction and the AUTOEXEC.BAT
    // offer, whose first line starts at x 110; the No screen's lines start
    // at 125, its second one with a blank.
    auto offer = [](const frame& f) { return black_within(f, 110, 80, 117, 87); };
    auto no_screen = [](const frame& f) {
        return !black_within(f, 110, 80, 124, 87) && black_within(f, 125, 80, 132, 87) &&
               !black_within(f, 125, 90, 132, 97) && black_within(f, 133, 90, 140, 97);
    };
    // Black, with the first line in light grey across the top row.
    auto text_screen = [](const frame& f) {
        bool grey_text = false;
        for (int x = 0; x < 360 && !grey_text; ++x) {
            for (int y = 0; y < 14; ++y) {
                grey_text = grey_text || f.at(x, y) == grey;
            }
        }
        return grey_text && f.at(620, 340) == 0 && f.at(320, 200) == 0;
    };
    ASSERT_TRUE(until(offer, 120000ms)) << log();
    keys("n");
    ASSERT_TRUE(until(no_screen)) << log();
    keys("Return");
    ASSERT_TRUE(until(text_screen)) << log();
    EXPECT_NE(log().find("To use Quintrel, type 'QN' at any DOS prompt."), std::string::npos) << log();
    // A pointer moved over the window is no key: the text stays.
    x("mousemove --window " + window_ + " 200 200");
    EXPECT_TRUE(until(text_screen)) << log();
    EXPECT_FALSE(gone()) << "the window went before a key\n" << log();
    keys("space");
    int status = 0;
    ASSERT_TRUE(ended(&status)) << "still there 20 s after a key";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
}

// Black text in the first row of the copy screen: "Installing C:\QN\NOTES"
// at its start, "Done." after its " ...".
bool black_in(const frame& f, int left, int right)
{
    return black_within(f, left, 58, right, 68);
}

// A copy of a file far larger than the distribution's own: the window shows
// it going on, and a termination request ends the run in the middle of it
// without leaving any of the file behind.
TEST_F(WindowTime, LargeCopyShowsItsProgressAndEndsCleanlyWhenTerminated)
{
    install_demo("truncate -s 1G NOTES");
    // The row of the file being copied, not yet done, over a File bar
    // that has begun to fill.
    const bool copying = until([](const frame& f) {
        return black_in(f, 52, 128) && !black_in(f, 262, 310) && f.at(142, 255) == blue && f.at(540, 255) != blue;
    });
    kill(installer_, SIGTERM);
    int status = 0;
    ASSERT_TRUE(ended(&status)) << "still running 20 s after SIGTERM";
    EXPECT_TRUE(copying) << "no picture of the copy under way\n" << log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << log();
    EXPECT_NE(log().find("installation interrupted"), std::string::npos) << log();
    EXPECT_EQ(support::list_dir(c_ + "/QN"), std::vector<std::string>{}) << "a file or a part of one is left";
}

}  // namespace
