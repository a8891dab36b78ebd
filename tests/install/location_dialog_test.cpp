// The source and target dialog, its directory check and the normalisation
// of accepted edits.
#include <cstring>
#include <memory>
#include <string>

#include "install/dos_path.h"
#include "testing/installer_fixture.h"

namespace {

class location_dialog_test : public installer_test {
protected:
    // Runs the dialog on a script; true when it returned (the target was
    // accepted), false when the script ran out with the dialog still open.
    bool dialog_returns(const std::string& text)
    {
        open_screen();
        script(text);
        return exit_code_of([this] { location_dialog(&choices); }) == -1;
    }
};

TEST(normalise_location, removes_one_trailing_backslash_and_completes_a_bare_drive)
{
    struct normal_case {
        const char* edited;
        const char* kept;
    };
    const normal_case cases[] = {
        {"C:\\QN\\", "C:\\QN"},
        {"\\", ""},
        {"C:\\", "C:\\"},
        {"C:", "C:\\"},
        {"", ""},
        {"C:\\QN", "C:\\QN"},
        {"QN\\", "QN"},
        {"C:\\QN\\\\", "C:\\QN\\"},
        {"D:\\A\\B\\", "D:\\A\\B"},
    };
    for (const normal_case& c : cases) {
        char text[edit_buffer_size];
        std::snprintf(text, sizeof text, "%s", c.edited);
        normalise_location(text);
        EXPECT_STREQ(text, c.kept) << c.edited;
    }
}

// The form DOS itself names a directory in, with C:\DOS current on C:.
TEST_F(location_dialog_test, canonical_paths)
{
    support::write_file(c_dir + "/DOS/README", "x");
    ASSERT_EQ(dos::chdir("C:\\DOS"), 0);
    struct canonical_case {
        const char* path;
        const char* canonical;  // nullptr: refused
        int fault;
    };
    const canonical_case cases[] = {
        {"C:QN", "C:\\DOS\\QN", 0},
        {"C:", "C:\\DOS", 0},
        {"C:..", "C:\\", 0},
        {"C:\\..\\..", nullptr, canonical_above_root},
        {"C:..\\..", nullptr, canonical_above_root},
        {"C:\\QN\\..\\..\\ETC", nullptr, canonical_above_root},
        {"C:\\QN\\..\\..\\X", nullptr, canonical_above_root},
        {"C:\\QN\\..\\X", "C:\\X", 0},
        {"C:/QN", "C:\\QN", 0},
        {"c:\\qn\\", "C:\\QN", 0},
        {"C:\\.\\QN\\\\.\\", "C:\\QN", 0},
        {"C:\\", "C:\\", 0},
        {"C:\\A\\B\\..\\C", "C:\\A\\C", 0},
        {"Q:QN", nullptr, canonical_drive_unknown},
        {"Q:\\QN", "Q:\\QN", 0},
        {"QN", nullptr, canonical_no_drive},
        {"\\QN", nullptr, canonical_no_drive},
        {"", nullptr, canonical_no_drive},
    };
    for (const canonical_case& c : cases) {
        char out[install_path_size] = "unchanged";
        int result = canonical_dos_path(out, sizeof out, c.path);
        EXPECT_EQ(result, c.fault) << c.path;
        EXPECT_STREQ(out, c.canonical != nullptr ? c.canonical : "unchanged") << c.path;
    }
    // A result that does not fit is refused, never cut.
    char small[8];
    EXPECT_EQ(canonical_dos_path(small, sizeof small, "C:\\ABCDEFG"), canonical_too_long);
    EXPECT_EQ(canonical_dos_path(small, sizeof small, "C:\\ABCD"), 0);
    EXPECT_STREQ(small, "C:\\ABCD");
    // At the edge, in buffers of exactly the size given (a write past one
    // is a fault the sanitizer build reports): a result as long as the
    // buffer has no room for its NUL.
    for (const char* path : {"C:\\ABCDE", "C:", "C:\\A\\B\\..\\CDEFGHIJ"}) {
        char expected[install_path_size];
        ASSERT_EQ(canonical_dos_path(expected, sizeof expected, path), 0) << path;
        const std::size_t length = std::strlen(expected);
        for (std::size_t size : {length + 1, length}) {
            std::unique_ptr<char[]> exact(new char[size]);
            std::memset(exact.get(), 'x', size);
            const int result = canonical_dos_path(exact.get(), size, path);
            EXPECT_EQ(result, size > length ? 0 : canonical_too_long) << path << " in " << size;
            EXPECT_EQ(std::string(exact.get(), size),
                      size > length ? std::string(expected, size) : std::string(size, 'x'))
                << path << " in " << size;
        }
    }
}

// Targets typed in other forms go on as DOS names them, on the screen, in
// the target_path of the choices and on the disk; one that climbs above the root is refused
// and nothing is created, on the drive or beside its folder.
TEST_F(location_dialog_test, targets_are_made_canonical_before_use)
{
    struct target_case {
        const char* keys;
        const char* target;  // nullptr: refused
        const char* shown;   // the Target line after the edit
    };
    const target_case cases[] = {
        {"TC:QN{Enter}", "C:\\QN", "C:\\QN"},
        {"TC:/QN{Enter}", "C:\\QN", "C:\\QN"},
        {"Tc:\\qn\\{Enter}", "C:\\QN", "C:\\QN"},
        {"TC:\\.\\X\\..\\NEW{Enter}", "C:\\NEW", "C:\\NEW"},
        {"TC:\\..\\..{Enter}", nullptr, "C:\\..\\.."},
        {"TC:\\QN\\..\\..\\ETC{Enter}", nullptr, "C:\\QN\\..\\..\\ETC"},
        {"TC:\\QN\\..\\..\\X{Enter}", nullptr, "C:\\QN\\..\\..\\X"},
    };
    const std::string beside = c_dir + "/..";
    for (const target_case& c : cases) {
        power_on();
        std::string shot = shot_path("canonical");
        std::string tail =
            c.target != nullptr ? "key {Enter}\n" : "key {Enter}\nwait 3000\nshot " + shot + "\nkey {Enter}\n";
        std::string line_shot = shot_path("line");
        bool returned = dialog_returns(std::string("key ") + c.keys + "\nwait 3000\nshot " + line_shot + "\n" + tail);
        EXPECT_TRUE(shows_text(read_shot(line_shot), 322, 160, c.shown, blue, light_grey)) << c.keys;
        if (c.target != nullptr) {
            EXPECT_TRUE(returned) << c.keys;
            EXPECT_STREQ(choices.target_path, c.target) << c.keys;
            EXPECT_TRUE(support::file_exists(host::host_path(c.target))) << c.keys;
        } else {
            EXPECT_FALSE(returned) << c.keys;
            EXPECT_TRUE(box_says(read_shot(shot), "Unable to create Target.")) << c.keys;
            EXPECT_TRUE(support::list_dir(c_dir).empty()) << c.keys;
            EXPECT_FALSE(support::file_exists(beside + "/ETC")) << c.keys;
            EXPECT_FALSE(support::file_exists(beside + "/X")) << c.keys;
        }
    }
}

// A drive-relative source is taken from the drive's current directory; a
// source DOS cannot name is kept as typed.
TEST_F(location_dialog_test, sources_are_made_canonical_where_they_can_be)
{
    support::write_file(a_dir + "/DISK1/README", "x");
    struct source_case {
        const char* keys;
        const char* source;
    };
    const source_case cases[] = {
        {"SA:DIST{Enter}{Enter}", "A:\\DISK1\\DIST"}, {"SA:DIST/../OTHER{Enter}{Enter}", "A:\\DISK1\\OTHER"},
        {"SA:/DIST{Enter}{Enter}", "A:\\DIST"},       {"SA:\\..\\..{Enter}{Enter}", "A:\\..\\.."},
        {"SQ:DIST{Enter}{Enter}", "Q:DIST"},
    };
    for (const source_case& c : cases) {
        power_on();
        support::write_file(a_dir + "/DISK1/README", "x");
        start_at("A:\\DISK1");
        ASSERT_TRUE(dialog_returns(std::string("key ") + c.keys + "\n")) << c.keys;
        EXPECT_STREQ(choices.source_path, c.source) << c.keys;
    }
}

TEST_F(location_dialog_test, enter_at_once_creates_the_default_target)
{
    ASSERT_TRUE(dialog_returns("key {Enter}\n"));
    EXPECT_STREQ(choices.target_path, "C:\\QN");
    EXPECT_STREQ(choices.source_path, "A:\\");
    EXPECT_TRUE(support::file_exists(c_dir + "/QN"));
    // Back at the start drive and directory.
    EXPECT_EQ(dos::getdisk(), 0);
}

TEST_F(location_dialog_test, screen_shows_both_paths_and_three_buttons)
{
    start_at("A:\\");
    ASSERT_FALSE(dialog_returns(""));
    screen_image screen = current_screen();
    for (int left : {135, 285, 435}) {
        EXPECT_EQ(screen.at(left, 240), white) << left;
        EXPECT_EQ(screen.at(left + 70, 262), dark_grey) << left;
    }
    EXPECT_EQ(screen.at(80, 220), dark_grey);
    EXPECT_TRUE(shows_texts(screen, {
                                        {125, 80, "Please verify the location of the Source files", black, light_grey},
                                        {125, 90, "and the Target Quintrel drive and directory.", black, light_grey},
                                        {130, 140, "Source drive/directory: ", black, light_grey},
                                        {322, 140, "A:\\", blue, light_grey},
                                        {130, 160, "Target drive/directory: ", black, light_grey},
                                        {322, 160, "C:\\QN", blue, light_grey},
                                        {147, 248, "S", red, light_grey},
                                        {155, 248, "ource", black, light_grey},
                                        {297, 248, "T", red, light_grey},
                                        {305, 248, "arget", black, light_grey},
                                        {463, 248, "Ok", red, light_grey},
                                    }));
}

// Target edits that the dialog accepts, with the target kept.
TEST_F(location_dialog_test, accepted_targets)
{
    std::string d_dir = support::make_temp_dir("install-d");
    support::write_file(c_dir + "/OLD/README", "x");
    struct target_case {
        const char* keys;
        const char* target;
        const char* created;  // host folder that must exist afterwards
    };
    const target_case cases[] = {
        {"T{Enter}{Enter}", "C:\\QN", "/QN"},
        {"TD:{Enter}{Enter}", "D:\\", ""},
        {"Tc:\\new\\{Enter}{Enter}", "C:\\NEW", "/NEW"},
        {"TC:\\OLD{Enter}{Enter}", "C:\\OLD", "/OLD"},
        {"T{Esc}{Enter}", "C:\\QN", "/QN"},
    };
    for (const target_case& c : cases) {
        power_on();
        mount('D', d_dir);
        support::write_file(c_dir + "/OLD/README", "x");
        ASSERT_TRUE(dialog_returns(std::string("key ") + c.keys + "\n")) << c.keys;
        EXPECT_STREQ(choices.target_path, c.target) << c.keys;
        std::string root = c.target[0] == 'D' ? d_dir : c_dir;
        EXPECT_TRUE(support::file_exists(root + c.created)) << c.keys;
        EXPECT_EQ(dos::getdisk(), 0) << c.keys;
    }
}

// Targets the dialog refuses, each with its message box (closed by the
// script's Enter); the dialog then keeps polling until the script ends.
// Standard error gets the reason behind the box, naming the target as
// typed, never as an option given.
TEST_F(location_dialog_test, refused_targets_show_their_message)
{
    std::string b_dir = support::make_temp_dir("install-b");
    struct refusal_case {
        const char* keys;
        const char* message;
        const char* err;
    };
    const refusal_case cases[] = {
        {"TB:\\QN{Enter}", "Target must be a hard drive.", "qninst: target B:\\QN: Target must be a hard drive.\n"},
        {"TA:{Enter}", "Target must be a hard drive.", "qninst: target A:\\: Target must be a hard drive.\n"},
        {"TC:\\NEW1\\NEW2{Enter}", "Unable to create Target.",
         "qninst: target C:\\NEW1\\NEW2: Unable to create Target. C:\\NEW1 does not exist: DOS makes one level of "
         "folders at a time\n"},
        {"TQ:\\QN{Enter}", "Unable to create Target.",
         "qninst: target Q:\\QN: Unable to create Target. drive Q: is not mounted\n"},
        {"T\\{Enter}", "Unable to create Target.",
         "qninst: target (empty): Unable to create Target. an empty path names no drive\n"},
        {"T{Del}{Del}{Del}{Del}{Del}{Enter}", "Unable to create Target.",
         "qninst: target (empty): Unable to create Target. an empty path names no drive\n"},
    };
    for (const refusal_case& c : cases) {
        power_on();
        mount('B', b_dir);
        std::string shot = shot_path("refused");
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(dialog_returns(std::string("key ") + c.keys + "\nwait 3000\nkey {Enter}\nwait 500\nshot " + shot +
                                    "\nkey {Enter}\n"))
            << c.keys;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.err) << c.keys;
        EXPECT_TRUE(box_says(read_shot(shot), c.message)) << c.keys;
        EXPECT_FALSE(support::file_exists(c_dir + "/NEW1")) << c.keys;
        EXPECT_TRUE(support::list_dir(b_dir).empty()) << c.keys;
        // The box gave back the dialog and polling went on at the start drive.
        EXPECT_EQ(dos::getdisk(), 0) << c.keys;
    }
}

TEST_F(location_dialog_test, every_target_edit_starts_from_the_default)
{
    // The first edit sets D:\X; Esc in the second puts C:\QN back.
    std::string d_dir = support::make_temp_dir("install-d");
    mount('D', d_dir);
    ASSERT_TRUE(dialog_returns("key TD:\\X{Enter}T{Right}{Right}ZZ{Esc}{Enter}\n"));
    EXPECT_STREQ(choices.target_path, "C:\\QN");
    EXPECT_FALSE(support::file_exists(d_dir + "/X"));
}

TEST_F(location_dialog_test, source_edit_is_taken_unchecked_and_abandoned_with_esc)
{
    struct source_case {
        const char* keys;
        const char* source;
    };
    const source_case cases[] = {
        {"Sx:\\nowhere\\{Enter}{Enter}", "X:\\NOWHERE"},
        {"S{End}ZZ{Esc}{Enter}", "A:\\"},
        {"s{Enter}{Enter}", "A:\\"},
        {"{Esc}{Enter}", "A:\\"},
    };
    for (const source_case& c : cases) {
        power_on();
        ASSERT_TRUE(dialog_returns(std::string("key ") + c.keys + "\n")) << c.keys;
        EXPECT_STREQ(choices.source_path, c.source) << c.keys;
    }
}

// A click anywhere on a path line starts that line's edit, as its button
// does; a click on Ok accepts.
TEST_F(location_dialog_test, clicks_on_lines_and_buttons_start_the_edits)
{
    std::string d_dir = support::make_temp_dir("install-d");
    struct click_case {
        const char* script;
        const char* source;
        const char* target;
    };
    const click_case cases[] = {
        {"click 560 144\nwait 300\nkey Q:{Enter}\nwait 1000\nclick 470 250\n", "Q:\\", "C:\\QN"},
        {"click 170 250\nwait 300\nkey Q:{Enter}\nwait 1000\nclick 470 250\n", "Q:\\", "C:\\QN"},
        {"click 131 161\nwait 300\nkey D:{Enter}\nwait 1000\nclick 470 250\n", "A:\\", "D:\\"},
        {"click 300 250\nwait 300\nkey D:{Enter}\nwait 1000\nkey {Enter}\n", "A:\\", "D:\\"},
    };
    for (const click_case& c : cases) {
        power_on();
        mount('D', d_dir);
        ASSERT_TRUE(dialog_returns(c.script)) << c.script;
        EXPECT_STREQ(choices.source_path, c.source) << c.script;
        EXPECT_STREQ(choices.target_path, c.target) << c.script;
    }
}

// Extended keys are read whole: Del's scan code 83 is no S, so the X and
// the first Enter go to the dialog, not to a Source edit.
TEST_F(location_dialog_test, extended_keys_start_no_edit)
{
    ASSERT_TRUE(dialog_returns("key {Del}X{Enter}{Enter}\n"));
    EXPECT_STREQ(choices.source_path, "A:\\");
    EXPECT_STREQ(choices.target_path, "C:\\QN");
}

TEST_F(location_dialog_test, make_target_directory_results)
{
    support::write_file(c_dir + "/HAVE/README", "x");
    open_screen();
    struct make_case {
        const char* path;
        int result;
    };
    const make_case cases[] = {
        {"C:\\HAVE", 0}, {"C:\\MADE", 0}, {"C:\\", 0},   {"C:\\NO1\\NO2", 1},
        {"Q:\\QN", 1},   {"", 1},         {"c:\\QN", 1}, {"C:\\HAVE\\README", 1},
    };
    for (const make_case& c : cases) {
        EXPECT_EQ(make_target_directory(c.path), c.result) << c.path;
        EXPECT_EQ(dos::getdisk(), 0) << c.path;
    }
    EXPECT_TRUE(support::file_exists(c_dir + "/MADE"));
    EXPECT_FALSE(support::file_exists(c_dir + "/NO1"));
}

}  // namespace
