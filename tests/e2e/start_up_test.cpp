// What the programs load at start: the window system's libraries only when
// a window opens, never for qnpack, --version or the refusal to run without
// a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

// The dynamic loader's account of the libraries a run loads (on standard
// error), with DISPLAY and WAYLAND_DISPLAY unset.
support::run_result run_tracing_libraries(const std::vector<std::string>& args)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("LD_DEBUG", "libs", 1);
    support::run_result result = support::run_program(args);
    unsetenv("LD_DEBUG");
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    return result;
}

TEST(StartUp, RunsWithoutAWindowLoadNoWindowSystem)
{
    struct run_case {
        std::vector<std::string> args;
        int code;
    };
    const std::vector<run_case> cases = {
        {{QNPACK_BINARY, "--version"}, 0},
        {{QNINST_BINARY, "--version"}, 0},
        {{QNINST_BINARY, "--demo"}, 1},  // no display: refused
    };
    for (const run_case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        const support::run_result result = run_tracing_libraries(c.args);
        EXPECT_EQ(result.code, c.code) << what << "\n" << result.err;
        // The loader did report: the C library is always there.
        EXPECT_NE(result.err.find("libc.so"), std::string::npos) << what;
        EXPECT_EQ(result.err.find("libSDL2"), std::string::npos) << what;
        EXPECT_EQ(result.err.find("qninst-window"), std::string::npos) << what;
    }
    EXPECT_NE(run_tracing_libraries({QNINST_BINARY, "--demo"}).err.find("no display"), std::string::npos);
}

}  // namespace
