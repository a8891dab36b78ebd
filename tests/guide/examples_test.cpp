// The unattended examples of the user guide and of qninst(1) work as
// printed: each, pasted into a shell on a fresh drive C: with the demo as
// the distribution, installs into the target it shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string source_dir = std::string(TEST_SOURCE_DIR) + "/..";

// The first line of `text` that starts with `start` and holds `holding`,
// with the lines a backslash at its end continues joined on.
std::string command_in(const std::string& text, const std::string& start, const std::string& holding)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string command = line;
        while (!command.empty() && command.back() == '\\' && std::getline(lines, line)) {
            command.back() = ' ';
            command += line;
        }
        const std::size_t first = command.find_first_not_of(' ');
        if (first != std::string::npos && command.compare(first, start.size(), start) == 0 &&
            command.find(holding) != std::string::npos) {
            return command.substr(first);
        }
    }
    return "";
}

// The target as printed: the word after --target, its quotes taken off.
std::string printed_target(const std::string& command)
{
    std::string word;
    std::istringstream(command.substr(command.find("--target ") + 9)) >> word;
    if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"')) {
        word = word.substr(1, word.size() - 2);
    }
    return word;
}

std::string output_of(const std::string& command)
{
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) {
            text.append(chunk, n);
        }
        pclose(p);
    }
    return text;
}

// Runs the command in a shell, in a folder that holds the demo as dist
// and a HOME whose dos/c is a fresh, empty drive C:; the installation must
// land in the target the command prints, and its log say so.
void expect_installs_as_printed(const std::string& command)
{
    ASSERT_NE(command, "");
    const std::string target = printed_target(command);
    ASSERT_EQ(target.rfind("C:\\", 0), 0u) << command;
    const std::string home = support::make_temp_dir("example");
    fs::copy(DEMO_DIR, home + "/dist", fs::copy_options::recursive);
    fs::create_directories(home + "/dos/c");
    const std::string script = "HOME='" + home + "'; export HOME; qninst() { '" QNINST_BINARY "' \"$@\"; }\n" + command;
    support::run_result r = support::run_program({"/bin/sh", "-c", script}, "", home);
    EXPECT_EQ(r.code, 0) << command << "\n" << r.err;
    const std::string log = support::read_file(home + "/install.log");
    EXPECT_NE(log.find("target=" + target + " "), std::string::npos) << command << "\n" << log;
    std::string folder = target.substr(3);
    for (char& c : folder) {
        c = c == '\\' ? '/' : c;
    }
    EXPECT_TRUE(support::file_exists(home + "/dos/c/" + folder + "/QN.BAT")) << command << "\n" << r.err;
}

TEST(Examples, UnattendedInstallOfTheUserGuide)
{
    const std::string readme = support::read_file(source_dir + "/README.md");
    expect_installs_as_printed(command_in(readme, "qninst --headless", "--target"));
}

TEST(Examples, UnattendedInstallOfTheManPage)
{
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "groff is not installed";
    }
    // The page as a reader sees it, on lines wide enough to hold a command.
    const std::string shown = output_of("groff -man -Tascii -P-cbou -rLL=400n '" + source_dir + "/docs/man/qninst.1'");
    expect_installs_as_printed(command_in(shown, "qninst --headless", "--target"));
}

}  // namespace
