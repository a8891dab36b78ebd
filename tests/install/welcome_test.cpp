// The start-up, the welcome screen and its loop, and the exit.
#include <cstdlib>
#include <cstring>

#include "install/welcome.h"
#include "testing/installer_fixture.h"

namespace {

class welcome_test : public installer_test {};

struct fact {
    int x, y, colour;
};

// The welcome screen as the start-up leaves it (the run ends waiting).
TEST_F(welcome_test, screen_has_desktop_window_title_and_buttons)
{
    ASSERT_EQ(run_installer(""), 3);
    screen_image screen = current_screen();
    const fact facts[] = {
        // Desktop hatch; the three rightmost columns and the bottom row black.
        {0, 0, dark_grey},
        {1, 1, black},
        {4, 1, dark_grey},
        {5, 5, black},
        {636, 348, dark_grey},
        {637, 0, black},
        {638, 100, black},
        {639, 348, black},
        {0, 349, black},
        {300, 349, black},
        {636, 349, black},
        {8, 12, dark_grey},
        // Window frame and work area.
        {31, 31, blue},
        {34, 47, light_grey},
        {100, 300, light_grey},
        // The sunken tray: dark grey top left, white bottom right.
        {80, 200, dark_grey},
        {560, 290, white},
        {300, 201, dark_grey},
        // Raised buttons: white top left, dark grey bottom right, grey face.
        {205, 220, white},
        {275, 242, dark_grey},
        {240, 224, light_grey},
        {365, 220, white},
        {435, 242, dark_grey},
        {400, 224, light_grey},
    };
    for (const fact& f : facts) {
        EXPECT_EQ(screen.at(f.x, f.y), f.colour) << "(" << f.x << ", " << f.y << ")";
    }
    struct text {
        int x, y;
        const char* content;
        int colour, background;
    };
    const text texts[] = {
        {216, 70, "Welcome to Quintrel 3.01 !", red, light_grey},
        {90, 100, "This product was designed to maximize your productivity", black, light_grey},
        {90, 110, "by minimizing the time and trouble often encountered when", black, light_grey},
        {90, 120, "accessing the software on your hard drive. If you don't", black, light_grey},
        {90, 130, "have the time or the desire to worry about a program's", black, light_grey},
        {90, 140, "specific startup requirements each time you sit down to", black, light_grey},
        {90, 150, "do some serious work (or serious play), Quintrel can be", black, light_grey},
        {90, 160, "the easiest way to make life easier.", black, light_grey},
        {213, 228, "I", red, light_grey},
        {221, 228, "nstall", black, light_grey},
        {377, 228, "C", red, light_grey},
        {385, 228, "ancel", black, light_grey},
        {198, 254, "Install the", blue, light_grey},
        {186, 264, "Quintrel Files", blue, light_grey},
        {355, 254, "Quit, do not", blue, light_grey},
        {351, 264, "install files", blue, light_grey},
    };
    for (const text& t : texts) {
        EXPECT_TRUE(shows_text(screen, t.x, t.y, t.content, t.colour, t.background)) << t.content;
    }
    // The title in white on the blue title strip.
    EXPECT_TRUE(shows_text(screen, 200, 36, "Installation for Quintrel 3.01", white, blue));
}

TEST_F(welcome_test, pointer_is_shown_once_the_screen_is_drawn)
{
    ASSERT_EQ(run_installer(""), 3);
    EXPECT_TRUE(host::pointer_shown());
}

// draw_welcome and clear_work_area hide the pointer and leave it hidden
// for the caller to show once its screen is drawn.
TEST_F(welcome_test, screen_pieces_leave_the_pointer_hidden)
{
    open_screen();
    for (void (*piece)() : {draw_welcome, clear_work_area}) {
        mouse_show();
        piece();
        EXPECT_FALSE(host::pointer_shown());
    }
    // The work area is light grey inside (34, 50, 606, 317) only.
    const fact facts[] = {
        {34, 50, light_grey}, {606, 317, light_grey}, {300, 200, light_grey}, {33, 100, black},
        {607, 100, black},    {300, 49, black},       {300, 318, black},
    };
    for (const fact& f : facts) {
        EXPECT_EQ(host::pixel(f.x, f.y), f.colour) << "(" << f.x << ", " << f.y << ")";
    }
}

TEST_F(welcome_test, cancel_keys_and_click_end_with_code_0_and_print_nothing)
{
    for (const char* input : {"key {Esc}", "key C", "key c", "click 400 230", "click 365 220", "click 435 242"}) {
        power_on();
        EXPECT_EQ(run_installer(input), 0) << input;
        EXPECT_EQ(console, "") << input;
        // Cancel drawn pressed, Install untouched.
        EXPECT_EQ(host::pixel(365, 220), dark_grey) << input;
        EXPECT_EQ(host::pixel(435, 242), white) << input;
        EXPECT_EQ(host::pixel(205, 220), white) << input;
    }
}

// Clicks outside both buttons, and keys other than I, C and Esc (extended
// keys included: F9's scan code 67 is no C), change nothing on the screen.
TEST_F(welcome_test, other_clicks_and_keys_change_nothing)
{
    ASSERT_EQ(run_installer(""), 3);
    screen_image before = current_screen();
    power_on();
    std::string clicks;
    for (const char* at : {"204 230", "276 230", "300 230", "364 221", "436 221", "400 243", "100 100"}) {
        clicks += std::string("click ") + at + "\nwait 300\n";
    }
    ASSERT_EQ(run_installer(clicks + "move 240 230\ndown right\nwait 200\nup right\n"
                                     "key xZ{Enter}{F9}{Del}{Up}{Tab}{Bksp}1 \n"),
              3);
    EXPECT_EQ(current_screen().pixels, before.pixels);
    EXPECT_EQ(console, "");
}

// The press on Install wins over a waiting key, which stays for the next
// screen: the location dialog takes the Enter and creates C:\QN; the copy
// pass finds no NOTES on A:, and its box closes with the next Enter.
TEST_F(welcome_test, button_held_on_install_wins_over_a_waiting_key)
{
    EXPECT_EQ(run_installer("move 240 230\ndown left\nkey {Enter}\nwait 500\nup left\nwait 3000\nkey {Enter}\n"), 1);
    EXPECT_TRUE(support::file_exists(c_dir + "/QN"));
    EXPECT_EQ(console, "");
}

TEST_F(welcome_test, install_key_in_either_case_starts_the_installation)
{
    for (const char* key : {"I", "i"}) {
        power_on();
        EXPECT_EQ(run_installer(std::string("key ") + key + "{Enter}\nwait 3000\nkey {Enter}\n"), 1) << key;
        EXPECT_TRUE(support::file_exists(c_dir + "/QN")) << key;
    }
}

TEST_F(welcome_test, start_records_drive_and_directory)
{
    support::write_file(a_dir + "/INSTALL/SUB/README", "x");
    struct start_case {
        const char* start;
        int drive;
        const char* directory;
    };
    const start_case cases[] = {{"A:\\", 0, ""}, {"A:\\INSTALL\\SUB", 0, "INSTALL\\SUB"}, {"C:\\", 2, ""}};
    for (const start_case& c : cases) {
        power_on();
        support::write_file(a_dir + "/INSTALL/SUB/README", "x");
        start_at(c.start);
        ASSERT_EQ(run_installer(""), 3);
        EXPECT_EQ(start_drive, c.drive) << c.start;
        EXPECT_STREQ(start_directory, c.directory) << c.start;
    }
}

// A start directory deeper than 39 characters is kept whole, in the start
// directory and in the default source; a Source edit accepted unchanged
// keeps it whole too, though the field shows only its first 30 characters,
// while a changed one is taken as typed.
TEST_F(welcome_test, long_start_directory_is_kept_whole)
{
    const std::string deep = "DISTRIB1\\DISTRIB2\\DISTRIB3\\DISTRIB4\\DISTRIB5\\DISTRIB6\\DISTRIB7";
    struct edit_case {
        const char* keys;
        std::string source;
    };
    const edit_case cases[] = {
        {"", "A:\\" + deep},
        {"S{Enter}", "A:\\" + deep},
        {"S{End}X{Enter}", ("A:\\" + deep).substr(0, 29) + "X"},
    };
    for (const edit_case& c : cases) {
        power_on();
        std::string host_dir = a_dir;
        for (int i = 1; i <= 7; ++i) {
            host_dir += "/DISTRIB" + std::to_string(i);
        }
        support::write_file(host_dir + "/README", "x");
        start_at("A:\\" + deep);
        ASSERT_EQ(run_installer(std::string("key I") + c.keys + "\n"), 3) << c.keys;
        EXPECT_EQ(std::string(start_directory), deep);
        // The dialog alone, from the same start, leaves the source it shows.
        start_at("A:\\" + deep);
        open_screen();
        script(std::string("key ") + c.keys + "\n");
        ASSERT_EQ(exit_code_of([this] { location_dialog(&choices); }), 3) << c.keys;
        EXPECT_EQ(std::string(choices.source_path), c.source) << c.keys;
    }
}

TEST_F(welcome_test, exit_after_installation_prints_closing_lines_and_enters_target)
{
    struct exit_case {
        int autoexec;
        const char* text;
    };
    const exit_case cases[] = {
        {0, "To use Quintrel, type 'QN' at any DOS prompt.\n\n"},
        {1,
         "To use Quintrel, type 'QN' at any DOS prompt.\n\n"
         "Changes have been made to the AUTOEXEC.BAT file.\n"
         "Re-boot your system now to allow changes to take effect.\n\n"},
    };
    for (const exit_case& c : cases) {
        power_on();
        support::write_file(c_dir + "/QN/NOTES", "x");
        open_screen();
        files_installed = 1;
        autoexec_changed = static_cast<std::int16_t>(c.autoexec);
        std::strcpy(installed_target, "C:\\QN");
        EXPECT_EQ(exit_code_of([] { exit_installer(1); }), 1);
        EXPECT_EQ(console, c.text);
        EXPECT_EQ(dos::getdisk(), 2);
        char directory[dos::MAXDIR];
        ASSERT_EQ(dos::getcurdir(0, directory), 0);
        EXPECT_STREQ(directory, "QN");
    }
}

TEST(refusal, without_a_display_prints_the_five_lines_and_ends_with_1)
{
    std::string a = support::make_temp_dir("refusal-a");
    std::string c = support::make_temp_dir("refusal-c");
    const char* saved = std::getenv("DISPLAY");
    std::string display = saved != nullptr ? saved : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Bounded, so that a display found after all shows up as a failure
    // rather than a run waiting for a user.
    support::run_result r =
        support::run_program({"/usr/bin/timeout", "20", QNINST_BINARY, "--mount", "A=" + a, "--mount", "C=" + c});
    if (saved != nullptr) {
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    EXPECT_EQ(r.code, 1);
    const std::string lines =
        "Quintrel 3.01 requires a graphics adapter with at least\n"
        "640 X 350 EGA/VGA resolution. It has been determined that\n"
        "the current system will not support this requirement.\n\n"
        "It is suggested that the latest text version of Quintrel\n"
        "be used instead.\n\n";
    ASSERT_GE(r.out.size(), lines.size());
    EXPECT_EQ(r.out.substr(r.out.size() - lines.size()), lines);
    // Nothing but the screen clearing comes before the lines.
    EXPECT_EQ(r.out.find("Quintrel"), r.out.size() - lines.size());
}

TEST(whole_program, escape_ends_with_0_and_prints_nothing)
{
    std::string a = support::make_temp_dir("escape-a");
    std::string c = support::make_temp_dir("escape-c");
    for (const char* keys : {"{Esc}", "C", "c"}) {
        support::run_result r = run_qninst({"--mount", "A=" + a, "--mount", "C=" + c, "--keys", keys});
        EXPECT_EQ(r.code, 0) << keys << r.err;
        EXPECT_EQ(r.out, "") << keys;
    }
}

}  // namespace
