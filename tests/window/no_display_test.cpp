// Without a display the installer's own refusal is printed, and the host's
// explanation comes after it, where the clear-screen before the refusal
// cannot wipe it.
#include <string>

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(NoDisplay, RefusalComesFirstAndTheReasonAfterIt)
{
    const std::string a = support::make_temp_dir("no-display");
    // Standard output and standard error into one pipe, in the order written.
    const auto r =
        support::run_program({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER",
                              "/bin/sh", "-c", "exec \"$0\" --mount A=. --mount C=. 2>&1", QNINST_BINARY},
                             "", a);
    EXPECT_EQ(r.code, 1);
    const std::string line = "qninst: no display: DISPLAY is not set (--headless runs without a window)\n";
    const std::size_t reason = r.out.find(line);
    ASSERT_NE(reason, std::string::npos) << r.out;
    EXPECT_EQ(reason + line.size(), r.out.size()) << "the reason is the last line:\n" << r.out;
    EXPECT_GT(reason, 0u) << "the refusal comes before it";
    EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "no terminal, no clear-screen";
}

}  // namespace
