// What qninst does for someone trying it out, run as the built programs:
// --demo installs the bundled demo from any folder and says where, a default
// drive A: without a distribution gets a hint, and --version tells the
// project's version.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// The files the installer leaves in C:\QN from the demo's eleven.
const char* const installed_names[] = {
    "CHANGES.NEW", "CONFIG.QN",  "FORMS",        "FORMS.DOC",    "NOTES",        "ORBITS.EXE", "QN.BAT",
    "QNE.EXE",     "QNINST.EXE", "QUINTREL.DAT", "QUINTREL.DOC", "QUINTREL.EXE", "SEEKER.EXE", "VX.EXE",
};

const std::string hint_end =
    ", which holds no Quintrel distribution; name one with --mount A=DIR, or try the bundled demo with --demo\n";

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = support::make_temp_dir("data");
        temporary_ = support::make_temp_dir("tmp");
        empty_ = support::make_temp_dir("empty");
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("XDG_DATA_HOME");
        unsetenv("TMPDIR");
    }
    support::run_result qninst(std::vector<std::string> args, const std::string& cwd,
                               const std::string& program = QNINST_BINARY)
    {
        args.insert(args.begin(), program);
        return support::run_program(args, "", cwd);
    }
    std::string data_, temporary_, empty_;
};

void expect_demo_installed(const std::string& drive_c)
{
    EXPECT_EQ(support::list_dir(drive_c + "/QN"),
              std::vector<std::string>(std::begin(installed_names), std::end(installed_names)));
    EXPECT_EQ(support::read_file(drive_c + "/QN/NOTES"), support::read_file(std::string(DEMO_DIR) + "/NOTES"));
}

TEST_F(FirstRun, DemoInstallsHeadlessFromAnEmptyFolderAndSaysWhere)
{
    const std::string c = support::make_temp_dir("drive-c");
    support::run_result r = qninst({"--demo", "--headless", "--mount", "C=" + c}, empty_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "To use Quintrel, type 'QN' at any DOS prompt.\n\n"
              "qninst: the demo is installed on drive C:, the folder " +
                  c + "\n");
    expect_demo_installed(c);
    EXPECT_EQ(support::list_dir(empty_), std::vector<std::string>{}) << "nothing lands in the current folder";
    EXPECT_EQ(support::list_dir(temporary_), std::vector<std::string>{}) << "the demo's copy is removed";
    EXPECT_EQ(support::list_dir(data_), std::vector<std::string>{}) << "a mounted C: needs no folder of its own";
}

TEST_F(FirstRun, DemoWithoutDriveCTakesAFreshFolderEachTimeAndDropsItWhenUnused)
{
    support::run_result first = qninst({"--demo", "--headless"}, empty_);
    support::run_result second = qninst({"--demo", "--headless"}, empty_);
    ASSERT_EQ(first.code, 0) << first.err;
    ASSERT_EQ(second.code, 0) << second.err;
    const std::vector<std::string> folders = support::list_dir(data_ + "/qninst");
    ASSERT_EQ(folders.size(), 2u);
    for (const std::string& folder : folders) {
        const std::string c = data_ + "/qninst/" + folder;
        EXPECT_NE((first.out + second.out).find("qninst: the demo is installed on drive C:, the folder " + c + "\n"),
                  std::string::npos)
            << c;
        expect_demo_installed(c);
    }

    // Cancelled on the welcome screen: nothing installed, no folder left.
    support::run_result cancelled = qninst({"--demo", "--headless", "--keys", "c"}, empty_);
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
    EXPECT_EQ(cancelled.out, "qninst: nothing of the demo was installed\n");
    EXPECT_EQ(support::list_dir(data_ + "/qninst"), folders);
    EXPECT_EQ(support::list_dir(temporary_), std::vector<std::string>{});
}

// The demo's drive A: is a write-protected disk. The keys point the
// AUTOEXEC.BAT stage at A:; as A:\AUTOEXEC.BAT cannot be written, the stage
// shows its notice and waits there for Ok, which never comes.
TEST_F(FirstRun, DemoDriveAIsReadOnly)
{
    const std::string c = support::make_temp_dir("drive-c");
    support::run_result r =
        qninst({"--demo", "--headless", "--mount", "C=" + c, "--keys", "i{Enter}yA:{Enter}"}, empty_);
    EXPECT_EQ(r.code, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("stuck in a key or mouse wait"), std::string::npos) << r.err;
    EXPECT_EQ(support::read_file(c + "/QN/NOTES"), support::read_file(std::string(DEMO_DIR) + "/NOTES"));
    EXPECT_FALSE(support::file_exists(c + "/AUTOEXEC.BAT"));
    EXPECT_EQ(support::list_dir(temporary_), std::vector<std::string>{});
}

TEST_F(FirstRun, DemoIsFoundInTheInstallPrefixAndMissingDemoIsAFailure)
{
    const fs::path prefix = support::make_temp_dir("prefix");
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "qninst");
    fs::copy_file(QNINST_BINARY, prefix / "bin" / "qninst");
    fs::copy(DEMO_DIR, prefix / "share" / "qninst" / "demo");
    const std::string installed = (prefix / "bin" / "qninst").string();
    const std::string c = support::make_temp_dir("drive-c");

    support::run_result r = qninst({"--demo", "--headless", "--mount", "C=" + c}, empty_, installed);
    EXPECT_EQ(r.code, 0) << r.err;
    expect_demo_installed(c);

    fs::remove_all(prefix / "share" / "qninst" / "demo");
    support::run_result missing = qninst({"--demo", "--headless", "--mount", "C=" + c}, empty_, installed);
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err.rfind(
                  "qninst: --demo: no demo distribution in " + (prefix / "share" / "qninst" / "demo").string(), 0),
              0u)
        << missing.err;
    EXPECT_EQ(missing.out, "");

    support::run_result clash = qninst({"--demo", "--mount", "A=" + empty_}, empty_);
    EXPECT_EQ(clash.code, 2);
    EXPECT_EQ(clash.err, "qninst: --demo: drive A: is the demo; leave out --mount A=\n");
}

// The hint: exactly when the source accepted is on the default drive A:,
// the run failed and none of the eleven files is there (names matched as
// DOS matches them). A run that never reached the copy, and one whose
// source is elsewhere, get none.
TEST_F(FirstRun, HintWhenTheDefaultDriveAHoldsNoDistribution)
{
    struct folder_case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> options;
        int code;
        bool hint;
    };
    const std::string install = "i{Enter}{Enter}";
    const std::string d = std::string("D=") + DEMO_DIR;
    const folder_case cases[] = {
        {"empty", {}, {"--keys", install}, 1, true},
        {"other files only", {"README.TXT", "SETUP.EXE"}, {"--keys", install}, 1, true},
        {"a folder named NOTES", {"NOTES/"}, {"--keys", install}, 1, true},
        {"answered, empty", {}, {"--autoexec", "no"}, 1, true},
        {"one distribution file", {"FORMS._"}, {"--keys", install}, 1, false},
        {"a distribution file in lower case", {"notes"}, {"--keys", install}, 1, false},
        {"mounted with --mount", {}, {"--mount=A=.", "--keys", install}, 1, false},
        {"cancelled", {}, {"--keys", "c"}, 0, false},
        {"started on the distribution", {}, {"--mount", d, "--start", "D:\\", "--autoexec", "no"}, 0, false},
        {"source given", {}, {"--mount", d, "--source", "D:\\", "--autoexec", "no"}, 0, false},
    };
    for (const folder_case& f : cases) {
        const std::string a = support::make_temp_dir("a");
        const std::string c = support::make_temp_dir("c");
        for (const std::string& name : f.files) {
            if (name.back() == '/') {
                fs::create_directory(a + "/" + name);
            } else {
                support::write_file(a + "/" + name, "x");
            }
        }
        std::vector<std::string> args = {"--headless", "--mount", "C=" + c};
        args.insert(args.end(), f.options.begin(), f.options.end());
        support::run_result r = qninst(args, a);
        EXPECT_EQ(r.code, f.code) << f.what << ": " << r.err;
        const std::string hint = "qninst: drive A: is the current folder " + a + hint_end;
        EXPECT_EQ(r.err.find(hint) != std::string::npos, f.hint) << f.what << ": " << r.err;
        if (f.hint) {
            EXPECT_EQ(r.err.size() - hint.size(), r.err.rfind(hint)) << "the last line: " << r.err;
        }
    }
}

// A demo that did not install completely never says it is installed: the
// closing line says what happened, with the message that ended the run
// (which a headless run shows nowhere else), and what is on drive C:.
TEST_F(FirstRun, DemoThatFailsSaysWhatHappened)
{
    struct failure_case {
        const char* what;
        std::string free;
        std::string err_end;  // of standard error, before ", the folder C"
    };
    const failure_case cases[] = {
        {"drive full during the copy", ",free=100",
         "qninst: the demo installation failed: Unable to copy [ORBITS.EX_]; what it installed is on drive C:"},
        {"drive full during the extraction", ",free=300",
         "qninst: the demo installation failed; what it installed is on drive C:"},
    };
    for (const failure_case& f : cases) {
        const std::string c = support::make_temp_dir("drive-c");
        support::run_result r = qninst({"--demo", "--headless", "--mount", "C=" + c + f.free}, empty_);
        EXPECT_EQ(r.code, 1) << f.what;
        const std::string line = f.err_end + ", the folder " + c + "\n";
        EXPECT_EQ(r.err.rfind(line), r.err.size() - line.size()) << f.what << ": " << r.err;
        EXPECT_EQ(r.out.find("the demo is installed"), std::string::npos) << f.what << ": " << r.out;
    }
}

// A window closed, Ctrl-C or SIGTERM: the demo says it was interrupted. The
// window runs in real time on the display library's invisible driver, so
// the signal comes while it copies (or, on a slow machine, earlier).
TEST_F(FirstRun, InterruptedDemoSaysSo)
{
    const std::string c = support::make_temp_dir("drive-c");
    support::run_result r =
        support::run_program({"/usr/bin/env", "SDL_VIDEODRIVER=dummy", "timeout", "--preserve-status", "-s", "TERM",
                              "3", QNINST_BINARY, "--demo", "--mount", "C=" + c, "--keys", "i{Enter}"},
                             "", empty_);
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string line = "qninst: the demo installation was interrupted; ";
    EXPECT_NE(r.err.find("qninst: installation interrupted\n" + line), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("the demo is installed"), std::string::npos) << r.out;
}

// The default drive C: leaves nothing behind when nothing was written on it
// (Cancel, or a copy that failed after the target directory was made); a
// folder that holds a file stays.
TEST_F(FirstRun, DefaultDriveCIsGoneAgainWhenNothingWasWritten)
{
    const std::string drive_c = data_ + "/qninst/C";
    support::run_result r = qninst({"--headless", "--keys", "c"}, empty_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(data_ + "/qninst")) << "after Cancel";

    // Install with no distribution: C:\QN is made, then NOTES fails to copy.
    r = qninst({"--headless", "--keys", "i{Enter}"}, empty_);
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(fs::exists(data_ + "/qninst")) << "after a failed copy";

    fs::create_directories(drive_c + "/GAMES");
    support::write_file(drive_c + "/GAMES/SAVE.DAT", "x");
    r = qninst({"--headless", "--keys", "c"}, empty_);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(drive_c + "/GAMES/SAVE.DAT"), "x");
}

std::string project_version()
{
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../CMakeLists.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    return std::regex_search(text, m, std::regex(R"(project\(qninst VERSION ([0-9.]+))")) ? m[1].str() : "";
}

TEST_F(FirstRun, VersionAndHelpTellTheProjectsVersionAndTheDemo)
{
    const std::string version = project_version();
    ASSERT_FALSE(version.empty());
    EXPECT_EQ(qninst({"--version"}, empty_).out, "qninst " + version + "\n");
    EXPECT_EQ(support::run_program({QNPACK_BINARY, "--version"}).out, "qnpack (qninst) " + version + "\n");
    const std::string page = support::read_file(std::string(TEST_BINARY_DIR) + "/../man/qninst.1");
    EXPECT_NE(page.find("\"qninst " + version + "\""), std::string::npos);
    EXPECT_NE(page.find("\\-\\-demo"), std::string::npos);
    EXPECT_NE(qninst({"--help"}, empty_).out.find("  --demo "), std::string::npos);
}

}  // namespace
