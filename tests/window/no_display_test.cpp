// Without a display the installer's own refusal is printed, and the host's
// explanation comes after it, where the clear-screen before the refusal
// cannot wipe it.
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Standard output and standard error of a run with the given environment
// changes, in one pipe in the order written.
support::run_result run_without_window(const std::vector<std::string>& environment, const std::string& folder)
{
    std::vector<std::string> args = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    args.insert(args.end(), environment.begin(), environment.end());
    args.insert(args.end(), {"/bin/sh", "-c", "exec \"$0\" --mount A=. --mount C=. 2>&1", QNINST_BINARY});
    return support::run_program(args, "", folder);
}

// No display named, and one named that cannot be opened (without the
// XDG_RUNTIME_DIR that a wayland probe complains about): the reason names
// the display tried, and nothing of the display library's own complaints
// shows.
TEST(NoDisplay, RefusalComesFirstAndTheReasonAfterIt)
{
    struct display_case {
        std::vector<std::string> environment;
        std::string reason;
    };
    // The display libraries keep memory to the end of the process; the
    // installer's own leaks are the in-process tests' business.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
    const display_case cases[] = {
        {{}, "DISPLAY is not set"},
        {{"-u", "XDG_RUNTIME_DIR", "DISPLAY=:4093", asan_options}, "cannot open :4093"},
    };
    for (const display_case& c : cases) {
        const std::string a = support::make_temp_dir("no-display");
        const auto r = run_without_window(c.environment, a);
        EXPECT_EQ(r.code, 1) << c.reason;
        const std::string line = "qninst: no display: " + c.reason + " (--headless runs without a window)\n";
        const std::size_t reason = r.out.find(line);
        ASSERT_NE(reason, std::string::npos) << r.out;
        EXPECT_EQ(reason + line.size(), r.out.size()) << "the reason is the last line:\n" << r.out;
        EXPECT_GT(reason, 0u) << "the refusal comes before it";
        EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no terminal, no clear-screen";
        EXPECT_EQ(r.out.find("XDG_RUNTIME_DIR"), std::string::npos) << r.out;
    }
}

}  // namespace
