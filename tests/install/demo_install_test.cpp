// The whole installation of the demo distribution, whose eleven files add
// up to the Total bar's scale.
#include <algorithm>

#include "install/copy_file.h"
#include "testing/installer_fixture.h"

namespace {

TEST(demo_install, copies_unpacks_and_writes_the_product_files)
{
    std::string c = support::make_temp_dir("demo-c");
    std::string scratch = support::make_temp_dir("demo-script");
    std::string shot = scratch + "/row9.png";
    std::string script = scratch + "/install.script";
    // The shot falls in the pause after row 9; N declines the AUTOEXEC.BAT
    // offer and Enter closes the notice.
    support::write_file(script,
                        "key I{Enter}\nwait 9700\nshot " + shot + "\nwait 10000\nkey N\nwait 1000\nkey {Enter}\n");
    support::run_result r =
        run_qninst({"--mount", std::string("A=") + DEMO_DIR, "--mount", "C=" + c, "--script", script});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "To use Quintrel, type 'QN' at any DOS prompt.\n\n");

    std::vector<std::string> installed = support::list_dir(c + "/QN");
    for (int row = 0; row < install_table_rows; ++row) {
        bool present = std::find(installed.begin(), installed.end(), install_table[row]) != installed.end();
        EXPECT_EQ(present, row < 2) << install_table[row];
    }
    EXPECT_EQ(support::read_file(c + "/QN/NOTES"), support::read_file(std::string(DEMO_DIR) + "/NOTES"));
    // The two plain files, nine members and the three product files.
    EXPECT_EQ(installed.size(), 2u + 9u + 3u);

    // After row 9 the Total bar stands at 141 + 403 x (all but CHANGES.NE_)
    // / 230426, and the File bar is full.
    screen_image screen = read_shot(shot);
    long before_last = 230426 - static_cast<long>(support::read_file(std::string(DEMO_DIR) + "/CHANGES.NE_").size());
    int right = 141 + static_cast<int>(403 * before_last / 230426);
    EXPECT_EQ(colour_span(screen, blue, 130, 266, 560, 274), std::make_pair(141, right));
    EXPECT_EQ(colour_span(screen, blue, 130, 251, 560, 259), std::make_pair(141, 544));
    EXPECT_TRUE(shows_text(screen, 258, 195, " ... Done.", black, light_grey));
    EXPECT_EQ(colour_span(screen, black, 40, 210, 600, 217).first, -1);
}

}  // namespace
