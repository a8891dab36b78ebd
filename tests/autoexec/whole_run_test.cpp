// The stage inside whole installations of the demo distribution, run as the
// installer program: the closing text, the edited start-up file and the
// product files, and a second installation over the first.
#include <string>

#include "testing/machine_fixture.h"

namespace {

support::run_result install_with_yes(const std::string& c_dir, const std::string& scratch)
{
    const std::string script = scratch + "/install.script";
    // Install, Ok on the dialog; after the copy and extraction passes Y
    // accepts the offer and Enter the boot drive C:.
    support::write_file(script, "key I{Enter}\nwait 20000\nkey Y\nwait 500\nkey {Enter}\n");
    return support::run_program({QNINST_BINARY, "--headless", "--mount", std::string("A=") + DEMO_DIR, "--mount",
                                 "C=" + c_dir, "--script", script});
}

TEST(whole_run, yes_edits_autoexec_and_the_closing_text_asks_for_a_reboot)
{
    const std::string c_dir = support::make_temp_dir("run-c");
    const std::string scratch = support::make_temp_dir("run-script");
    const std::string old_text = dos_text("@ECHO OFF\nPATH C:\\DOS;C:\\UTIL\n\nSET TEMP=C:\\TEMP\n");
    support::write_file(c_dir + "/AUTOEXEC.BAT", old_text);

    support::run_result first = install_with_yes(c_dir, scratch);
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(first.out,
              "To use Quintrel, type 'QN' at any DOS prompt.\n\n"
              "Changes have been made to the AUTOEXEC.BAT file.\n"
              "Re-boot your system now to allow changes to take effect.\n\n");
    const std::string new_text = dos_text("@ECHO OFF\nPATH C:\\QN;C:\\DOS;C:\\UTIL\nSET TEMP=C:\\TEMP\nQN.BAT");
    EXPECT_EQ(support::read_file(c_dir + "/AUTOEXEC.BAT"), new_text);
    EXPECT_EQ(support::read_file(c_dir + "/AUTOEXEC.QN"), old_text);
    EXPECT_FALSE(support::file_exists(c_dir + "/~~~QN~~~.TMP"));
    EXPECT_EQ(support::read_file(c_dir + "/QN/QUINTREL.DAT").size(), 1404u);
    EXPECT_EQ(support::read_file(c_dir + "/QN/CONFIG.QN").size(), 1216u);

    // Again over the same target: the start-up file keeps its text and the
    // backup the user's own, the closing text asks for no re-boot, the
    // user's data and settings stay.
    support::write_file(c_dir + "/QN/QUINTREL.DAT", "menu entries\r\n");
    const std::string config = support::read_file(c_dir + "/QN/CONFIG.QN");
    support::run_result second = install_with_yes(c_dir, scratch);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "To use Quintrel, type 'QN' at any DOS prompt.\n\n");
    EXPECT_EQ(support::read_file(c_dir + "/AUTOEXEC.BAT"), new_text);
    EXPECT_EQ(support::read_file(c_dir + "/AUTOEXEC.QN"), old_text);
    EXPECT_EQ(support::read_file(c_dir + "/QN/QUINTREL.DAT"), "menu entries\r\n");
    EXPECT_EQ(support::read_file(c_dir + "/QN/CONFIG.QN"), config);
}

}  // namespace
