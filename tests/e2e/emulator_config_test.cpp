// --emulator-config dosbox: after an installation into a folder, the lines
// of DOSBox's [autoexec] section that mount the drives the installer used,
// boot as DOS would (the boot drive's AUTOEXEC.BAT), and put the target on
// the PATH where that file does not; nothing but a reason when nothing was
// installed.
#include "testing/e2e_fixture.h"

namespace {

// The canonical folder, as a mount line names it.
std::string folder_of(const std::string& dir)
{
    return std::filesystem::canonical(dir).string();
}

struct emulator_case {
    const char* name;
    std::vector<std::string> options;
    bool boot_folder;           // a D: to mount as well
    const char* autoexec_text;  // C:\AUTOEXEC.BAT before the run, nullptr: none
    // The lines after the header, with C and D for the drives' folders.
    std::vector<std::string> lines;
};

const emulator_case emulator_cases[] = {
    {"edited_autoexec_is_called",
     {"--target", "C:\\QUINTREL", "--autoexec", "yes"},
     false,
     nullptr,
     {"mount c \"C\"", "C:", "call C:\\AUTOEXEC.BAT"}},
    {"autoexec_left_alone_gets_the_path_here",
     {"--target", "C:\\QUINTREL", "--autoexec", "no"},
     false,
     "PATH C:\\DOS\r\n",
     {"mount c \"C\"", "C:", "call C:\\AUTOEXEC.BAT", "set PATH=%PATH%;C:\\QUINTREL"}},
    {"no_autoexec_at_all",
     {"--target", "C:\\QUINTREL", "--autoexec", "no"},
     false,
     nullptr,
     {"mount c \"C\"", "C:", "set PATH=%PATH%;C:\\QUINTREL"}},
    {"boot_drive_of_its_own",
     {"--target", "C:\\QN", "--autoexec", "yes", "--boot-drive", "D"},
     true,
     nullptr,
     {"mount c \"C\"", "mount d \"D\"", "D:", "call D:\\AUTOEXEC.BAT"}},
};

void PrintTo(const emulator_case& c, std::ostream* os)
{
    *os << c.name;
}

class emulator_config : public testing::TestWithParam<emulator_case> {};

TEST_P(emulator_config, prints_the_lines_that_start_the_installation)
{
    const emulator_case& c = GetParam();
    const std::string a = support::make_temp_dir("emulator-a");
    // A blank in the folder's name: the mount line quotes it.
    const std::string c_dir = support::make_temp_dir("emulator-c") + "/drive c";
    const std::string d_dir = support::make_temp_dir("emulator-d");
    copy_tree(DEMO_DIR, a);
    std::filesystem::create_directory(c_dir);
    if (c.autoexec_text != nullptr) {
        support::write_file(c_dir + "/AUTOEXEC.BAT", c.autoexec_text);
    }
    std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c_dir};
    if (c.boot_folder) {
        args.insert(args.end(), {"--mount", "D=" + d_dir});
    }
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"--emulator-config", "dosbox"});
    const support::run_result r = support::run_program(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expected = "[autoexec]\n";
    for (std::string line : c.lines) {
        for (const auto& [letter, dir] : {std::pair{"\"C\"", c_dir}, std::pair{"\"D\"", d_dir}}) {
            const std::size_t at = line.find(letter);
            if (at != std::string::npos) {
                line.replace(at, 3, "\"" + folder_of(dir) + "\"");
            }
        }
        expected += line + "\n";
    }
    // The header is comments, then the section: the lines end the output.
    const std::size_t section = r.out.rfind("[autoexec]\n");
    ASSERT_NE(section, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(section), expected);
    const std::string header = r.out.substr(0, section);
    EXPECT_NE(header.find("\n# The lines DOSBox needs to start Quintrel"), std::string::npos) << r.out;
    EXPECT_NE(header.find("To use Quintrel, type 'QN'"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(cases, emulator_config, testing::ValuesIn(emulator_cases),
                         [](const testing::TestParamInfo<emulator_case>& param_info) { return param_info.param.name; });

TEST(emulator_config_refusals, nothing_installed_prints_no_lines_and_says_why)
{
    const std::string a = support::make_temp_dir("emulator-a"), c = support::make_temp_dir("emulator-c");
    copy_tree(DEMO_DIR, a);
    // Cancel on the welcome screen; and a target DOS refuses.
    const std::vector<std::vector<std::string>> runs = {
        {"--keys", "c"},
        {"--target", "C:\\NEW\\QN", "--autoexec", "no"},
    };
    for (const auto& options : runs) {
        std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount",           "A=" + a,
                                         "--mount",     "C=" + c,     "--emulator-config", "dosbox"};
        args.insert(args.end(), options.begin(), options.end());
        const support::run_result r = support::run_program(args);
        EXPECT_EQ(r.out.find("[autoexec]"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("qninst: --emulator-config dosbox: nothing was installed into a folder"),
                  std::string::npos)
            << r.err;
    }
    const support::run_result r = support::run_program({QNINST_BINARY, "--headless", "--emulator-config", "dosbo"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: --emulator-config dosbo: the configuration lines are for dosbox only\n");
}

}  // namespace
