// The AUTOEXEC.BAT stage driven through its screens by scripted input: the
// answers, the boot-drive entry and what lands on the boot drive.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <initializer_list>
#include <string>
#include <vector>

#include "install/autoexec.h"
#include "install/autoexec_rewrite.h"
#include "testing/machine_fixture.h"

namespace {

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, white = 15;

const std::string old_text = dos_text("PATH C:\\DOS\nWIN\n");
const std::string new_text = dos_text("PATH C:\\QN;C:\\DOS\nWIN\nQN.BAT");

// The three screens the stage can end on, told apart by their first letters:
// the offer's "The Quintrel ...", the No screen's " re-boot" (a blank first)
// and the notice's "made manually.".
bool offer_shown()
{
    return cell_has(110, 80, black);
}
bool no_screen_shown()
{
    return !cell_has(125, 90, black) && cell_has(133, 90, black) && !offer_shown();
}
bool notice_shown()
{
    return cell_has(125, 90, black) && !offer_shown();
}

class stage_test : public machine_test {
protected:
    void run_stage(const std::string& input)
    {
        script(input);
        run([this] { update_autoexec(&choices); });
    }
    std::string c_file(const char* name)
    {
        return host::host_path(std::string("C:\\") + name);
    }
    bool c_has(const char* name)
    {
        return support::file_exists(c_file(name));
    }
    std::string c_read(const char* name)
    {
        return support::read_file(c_file(name));
    }
};

struct answer_case {
    const char* name;
    const char* keys;
    bool yes;
};
const answer_case answers[] = {
    {"Y", "Y", true},  {"lower_y", "y", true},  {"Enter", "{Enter}", true},
    {"N", "N", false}, {"lower_n", "n", false}, {"Esc", "{Esc}", false},
};

class answer_test : public stage_test, public ::testing::WithParamInterface<answer_case> {};

TEST_P(answer_test, yes_edits_the_file_and_no_shows_what_to_change)
{
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    // Keys the offer ignores come first; the Enter after the answer accepts
    // the drive field or confirms the No screen.
    run_stage(std::string("key x1{F1}\nkey ") + GetParam().keys + "\nwait 300\nkey {Enter}\n");
    if (GetParam().yes) {
        EXPECT_TRUE(offer_shown());
        EXPECT_EQ(c_read("AUTOEXEC.BAT"), new_text);
        EXPECT_EQ(c_read("AUTOEXEC.QN"), old_text);
        EXPECT_EQ(autoexec_changed, 1);
    } else {
        // Declining is the user's choice, not a failed edit.
        EXPECT_TRUE(no_screen_shown());
        EXPECT_EQ(c_read("AUTOEXEC.BAT"), old_text);
        EXPECT_FALSE(c_has("AUTOEXEC.QN"));
        EXPECT_EQ(autoexec_changed, 0);
    }
    EXPECT_EQ(autoexec_failed, 0);
    EXPECT_FALSE(c_has("~~~QN~~~.TMP"));
}

INSTANTIATE_TEST_SUITE_P(keys, answer_test, ::testing::ValuesIn(answers),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(stage_test, no_button_answers_by_mouse)
{
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    run_stage("click 400 250\nwait 300\nclick 300 250\n");
    EXPECT_TRUE(no_screen_shown());
    // The Ok button was drawn pressed: dark grey along its top edge.
    EXPECT_EQ(host::pixel(300, 240), 8);
    EXPECT_EQ(c_read("AUTOEXEC.BAT"), old_text);
}

TEST_F(stage_test, yes_button_answers_by_mouse)
{
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    run_stage("click 240 250\nwait 300\nkey {Enter}\n");
    EXPECT_EQ(c_read("AUTOEXEC.BAT"), new_text);
}

// A character cell of a screen that must show (or must not show) a colour.
struct cell_fact {
    int x, y, colour;
    bool present;
};

void expect_cells(const screen_image& image, std::initializer_list<cell_fact> facts)
{
    ASSERT_FALSE(image.pixels.empty());
    for (const cell_fact& f : facts) {
        EXPECT_EQ(cell_has(image, f.x, f.y, f.colour), f.present) << "cell (" << f.x << ", " << f.y << ")";
    }
}

// The offer's texts, word for word, and its two labels.
const std::vector<screen_text> offer_texts = {
    {110, 80, "The Quintrel directory must be in the PATH to allow", black, light_grey},
    {110, 90, "the menuing system to work correctly. Also, the last", black, light_grey},
    {110, 100, "line in AUTOEXEC.BAT must be QN.BAT to start Quintrel", black, light_grey},
    {110, 110, "each time the system is powered up.", black, light_grey},
    {135, 140, "Would you like these changes made for you?", black, light_grey},
    {230, 248, "Y", red, light_grey},
    {238, 248, "es", black, light_grey},
    {401, 248, "N", red, light_grey},
    {409, 248, "o", black, light_grey},
};

// The screen that lists the changes to make by hand, under its two heading
// lines.
std::vector<screen_text> manual_change_texts(const std::string& heading_1, const std::string& heading_2)
{
    return {
        {125, 80, heading_1, black, light_grey},
        {125, 90, heading_2, black, light_grey},
        {135, 120, ">  ", black, light_grey},
        {159, 120, "Add Quintrel directory to the PATH", blue, light_grey},
        {135, 140, ">  ", black, light_grey},
        {159, 140, "Make 'QN.BAT' the last line in AUTOEXEC.BAT", blue, light_grey},
        {313, 248, "Ok", red, light_grey},
    };
}

TEST_F(stage_test, offer_and_no_screens_are_laid_out)
{
    const std::string offer = shot_path("offer");
    run_stage("wait 200\nshot " + offer + "\nkey N\nwait 300\nkey {Enter}\n");
    EXPECT_TRUE(host::pointer_shown());
    // Taken before shows_texts draws on the live screen.
    const screen_image no_screen = current_screen();
    // Offer: the text's first and last lines, the question, the labels with
    // their red first letters.
    expect_cells(read_shot(offer), {{110, 80, black, true},
                                    {110, 110, black, true},
                                    {135, 140, black, true},
                                    {230, 248, red, true},
                                    {238, 248, black, true},
                                    {238, 248, red, false},
                                    {401, 248, red, true},
                                    {409, 248, black, true}});
    EXPECT_TRUE(shows_texts(read_shot(offer), offer_texts));
    // No: the heading, the marks in black and the changes in blue, "Ok" in red.
    expect_cells(no_screen, {{125, 80, black, true},
                             {125, 90, black, false},
                             {133, 90, black, true},
                             {135, 120, black, true},
                             {159, 120, blue, true},
                             {159, 140, blue, true},
                             {159, 120, black, false},
                             {313, 248, red, true},
                             {321, 248, red, true},
                             {110, 110, black, false}});
    EXPECT_TRUE(shows_texts(no_screen, manual_change_texts("Make sure that you make these changes yourself and",
                                                           " re-boot the system before using Quintrel.          ")));
}

TEST_F(stage_test, yes_shows_the_prompt_and_the_field)
{
    const std::string entry = shot_path("entry");
    run_stage("key Y\nwait 300\nshot " + entry + "\nkey {Enter}\n");
    expect_cells(read_shot(entry), {{180, 160, black, true},
                                    {340, 160, black, true},
                                    {356, 160, white, true},
                                    {364, 160, white, true},
                                    {356, 160, blue, true}});
    // The offer stays, the field's last content with it.
    expect_cells(current_screen(), {{110, 80, black, true}, {180, 160, black, true}, {356, 160, white, true}});
    EXPECT_TRUE(host::pointer_shown());
    std::vector<screen_text> entry_texts = offer_texts;
    entry_texts.push_back({180, 160, "Enter the Boot drive:", black, light_grey});
    EXPECT_TRUE(shows_texts(read_shot(entry), entry_texts));
}

TEST_F(stage_test, notice_is_laid_out_like_the_no_screen)
{
    run_stage("key Y\nwait 300\nkey 9{Enter}\nwait 300\nkey q{Enter}\nwait 400\nkey {Enter}\n");
    expect_cells(current_screen(), {{125, 80, black, true},
                                    {125, 90, black, true},
                                    {135, 120, black, true},
                                    {159, 120, blue, true},
                                    {159, 140, blue, true},
                                    {313, 248, red, true}});
    EXPECT_TRUE(host::pointer_shown());
    EXPECT_TRUE(
        shows_texts(current_screen(),
                    manual_change_texts("Unable to edit the AUTOEXEC.BAT file. Changes must be", "made manually.")));
}

TEST_F(stage_test, keys_alone_work_without_a_mouse)
{
    prepare(false);
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    run_stage("key {Enter}\nwait 300\nkey {Enter}\n");
    EXPECT_EQ(c_read("AUTOEXEC.BAT"), new_text);
    EXPECT_FALSE(host::pointer_shown());
}

struct drive_case {
    const char* name;
    const char* entry;  // script lines after the Y
    char used;          // 'C', 'D', or 0 for none (the notice)
};
const drive_case drives[] = {
    {"enter_at_once", "key {Enter}\n", 'C'},
    {"d_typed", "key d{Enter}\n", 'D'},
    {"esc_after_d", "key d\nwait 300\nkey {Esc}\n", 'C'},
    {"digit_asks_again", "key 1{Enter}\nwait 400\nkey {Enter}\n", 'C'},
    {"emptied_field_asks_again", "key {Del}{Del}{Enter}\nwait 500\nkey d{Enter}\n", 'D'},
    {"unmounted_drive", "key q{Enter}\nwait 400\nkey {Enter}\n", 0},
};

class drive_test : public stage_test, public ::testing::WithParamInterface<drive_case> {};

TEST_P(drive_test, entry_names_the_boot_drive)
{
    const std::string d_dir = support::make_temp_dir("d");
    mount('D', d_dir);
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    support::write_file(d_dir + "/AUTOEXEC.BAT", old_text);
    run_stage(std::string("key Y\nwait 300\n") + GetParam().entry);
    const char used = GetParam().used;
    EXPECT_EQ(c_read("AUTOEXEC.BAT"), used == 'C' ? new_text : old_text);
    EXPECT_EQ(support::read_file(d_dir + "/AUTOEXEC.BAT"), used == 'D' ? new_text : old_text);
    EXPECT_EQ(autoexec_changed, used != 0 ? 1 : 0);
    EXPECT_EQ(notice_shown(), used == 0);
    EXPECT_EQ(autoexec_failed, used == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(entries, drive_test, ::testing::ValuesIn(drives),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(stage_test, field_comes_back_with_c_after_a_digit)
{
    run_stage("key Y\nwait 300\nkey 1{Enter}\nwait 400\nkey {Esc}\n");
    // The field left on the screen shows "C:" again, white on blue, not the
    // "1" and a blank typed before: the colon stands in cell 1.
    EXPECT_TRUE(cell_has(356, 160, white));
    EXPECT_TRUE(cell_has(364, 160, white));
}

TEST_F(stage_test, missing_file_gets_three_lines_and_no_backup)
{
    run_stage("key Y\nwait 300\nkey {Enter}\n");
    EXPECT_EQ(c_read("AUTOEXEC.BAT"), dos_text("PATH C:\\QN\nPROMPT $p$g\nQN.BAT"));
    EXPECT_FALSE(c_has("AUTOEXEC.QN"));
    EXPECT_FALSE(c_has("~~~QN~~~.TMP"));
    EXPECT_EQ(autoexec_changed, 0);
    EXPECT_EQ(autoexec_failed, 0);
    EXPECT_TRUE(offer_shown());
}

TEST_F(stage_test, lone_carriage_returns_and_the_ctrl_z_tail_keep_their_bytes)
{
    support::write_file(in_c("AUTOEXEC.BAT"),
                        "@ECHO OFF\rPATH C:\\DOS\rSET A=1\r\x1a"
                        "EOF junk");
    run_stage("key Y\nwait 300\nkey {Enter}\n");
    EXPECT_EQ(c_read("AUTOEXEC.BAT"),
              "@ECHO OFF\rPATH C:\\QN;C:\\DOS\rSET A=1\rQN.BAT\x1a"
              "EOF junk");
    EXPECT_EQ(c_read("AUTOEXEC.QN"),
              "@ECHO OFF\rPATH C:\\DOS\rSET A=1\r\x1a"
              "EOF junk");
    EXPECT_EQ(autoexec_changed, 1);
}

// The modification time of a host file, to the nanosecond.
timespec modified(const std::string& host_file)
{
    struct stat facts {};
    EXPECT_EQ(::stat(host_file.c_str(), &facts), 0) << host_file;
    return facts.st_mtim;
}
void set_modified(const std::string& host_file, long seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host_file.c_str(), times, 0), 0) << host_file;
}

// A second installation finds the file already edited: the file, the backup
// of the user's own text and their times stay, no re-boot is asked for.
class second_run_test : public stage_test {
protected:
    // The boot drive's folder as the first installation left it.
    void edited_before(const std::string& dir, const std::string& text = new_text)
    {
        boot_dir = dir;
        edited_text = text;
        support::write_file(boot_dir + "/AUTOEXEC.BAT", text);
        support::write_file(boot_dir + "/AUTOEXEC.QN", old_text);
        set_modified(boot_dir + "/AUTOEXEC.BAT", 1000000000);
        set_modified(boot_dir + "/AUTOEXEC.QN", 900000000);
    }
    void run_and_expect_nothing_changed(const char* drive_keys)
    {
        run_stage(std::string("key Y\nwait 300\nkey ") + drive_keys + "\n");
        EXPECT_TRUE(support::read_file(boot_dir + "/AUTOEXEC.BAT") == edited_text);
        EXPECT_EQ(support::read_file(boot_dir + "/AUTOEXEC.QN"), old_text);
        const timespec autoexec_time = modified(boot_dir + "/AUTOEXEC.BAT");
        const timespec backup_time = modified(boot_dir + "/AUTOEXEC.QN");
        EXPECT_TRUE(autoexec_time.tv_sec == 1000000000 && autoexec_time.tv_nsec == 0);
        EXPECT_TRUE(backup_time.tv_sec == 900000000 && backup_time.tv_nsec == 0);
        EXPECT_EQ(autoexec_changed, 0);
        EXPECT_EQ(autoexec_failed, 0);
        EXPECT_TRUE(offer_shown());
        EXPECT_FALSE(support::file_exists(boot_dir + "/~~~QN~~~.TMP"));
    }
    std::string boot_dir;
    std::string edited_text;
};

TEST_F(second_run_test, leaves_file_and_backup_alone)
{
    support::write_file(in_c("AUTOEXEC.BAT"), old_text);
    run_stage("key Y\nwait 300\nkey {Enter}\n");
    ASSERT_EQ(c_read("AUTOEXEC.BAT"), new_text);
    ASSERT_EQ(autoexec_changed, 1);
    autoexec_changed = 0;
    edited_before(c_dir);
    // A temporary file left from elsewhere goes too.
    support::write_file(in_c("~~~QN~~~.TMP"), "stale\r\n");
    run_and_expect_nothing_changed("{Enter}");
}

TEST_F(second_run_test, needs_no_room_on_a_full_drive)
{
    edited_before(mount_full('F', 0));
    run_and_expect_nothing_changed("f{Enter}");
}

// Longer than a stream's buffer: the rewrite's own writes into the
// temporary file fail on the full drive, and the text still needs no
// change.
TEST_F(second_run_test, needs_no_room_for_a_long_file_on_a_full_drive)
{
    std::string text = "PATH C:\\QN;C:\\DOS\n";
    for (int i = 0; text.size() < 20000; ++i) {
        text += "REM line " + std::to_string(i) + "\n";
    }
    edited_before(mount_full('F', 0), dos_text(text + "QN.BAT"));
    run_and_expect_nothing_changed("f{Enter}");
}

// Failures of the edit on boot drive F:: the notice, AUTOEXEC.BAT with its
// old text, no temporary file, autoexec_changed still 0.
class failed_edit_test : public stage_test {
protected:
    // F: on a new folder that takes only free_bytes more (< 0: no limit),
    // holding AUTOEXEC.BAT with old_bytes unless old_bytes is null.
    void prepare_f(long long free_bytes, const std::string* old_bytes)
    {
        f_dir = mount_full('F', free_bytes);
        if (old_bytes != nullptr) {
            support::write_file(f_dir + "/AUTOEXEC.BAT", *old_bytes);
        }
    }
    void run_and_expect_kept(const std::string* old_bytes)
    {
        run_stage("key Y\nwait 300\nkey f{Enter}\nwait 400\nkey {Enter}\n");
        EXPECT_TRUE(notice_shown());
        EXPECT_FALSE(f_has("~~~QN~~~.TMP"));
        EXPECT_EQ(autoexec_changed, 0);
        EXPECT_EQ(autoexec_failed, 1);
        if (old_bytes != nullptr) {
            EXPECT_EQ(support::read_file(f_dir + "/AUTOEXEC.BAT"), *old_bytes);
        }
    }
    void make_read_only(const char* name)
    {
        ::chmod((f_dir + "/" + name).c_str(), 0444);
    }
    bool f_has(const char* name)
    {
        return support::file_exists(f_dir + "/" + name);
    }
    std::string f_dir;
};

TEST_F(failed_edit_test, full_drive_during_replacement_keeps_the_old_text)
{
    // Room for the temporary file and the backup, but not for the new
    // AUTOEXEC.BAT as well: the backup goes back in its place.
    const long long old_size = static_cast<long long>(old_text.size());
    const long long new_size = static_cast<long long>(new_text.size());
    prepare_f(new_size + old_size + (new_size - old_size) / 2, &old_text);
    run_and_expect_kept(&old_text);
    EXPECT_EQ(support::read_file(f_dir + "/AUTOEXEC.QN"), old_text);
}

TEST_F(failed_edit_test, full_drive_during_the_rewrite_changes_nothing)
{
    prepare_f(10, &old_text);
    run_and_expect_kept(&old_text);
    EXPECT_FALSE(f_has("AUTOEXEC.QN"));
}

TEST_F(failed_edit_test, read_only_backup_changes_nothing)
{
    prepare_f(-1, &old_text);
    support::write_file(f_dir + "/AUTOEXEC.QN", "older backup\r\n");
    make_read_only("AUTOEXEC.QN");
    run_and_expect_kept(&old_text);
    EXPECT_EQ(support::read_file(f_dir + "/AUTOEXEC.QN"), "older backup\r\n");
}

TEST_F(failed_edit_test, read_only_start_up_file_changes_nothing)
{
    prepare_f(-1, &old_text);
    make_read_only("AUTOEXEC.BAT");
    run_and_expect_kept(&old_text);
}

TEST_F(failed_edit_test, line_too_long_to_hold_changes_nothing)
{
    const std::string old_bytes = dos_text("PATH C:\\DOS\nREM " + std::string(autoexec_line_limit - 3, 'x') + "\n");
    prepare_f(-1, &old_bytes);
    run_and_expect_kept(&old_bytes);
    EXPECT_FALSE(f_has("AUTOEXEC.QN"));
}

// A read that fails in the middle of the file: what came before it is not
// the whole text, and nothing takes the file's place.
TEST_F(failed_edit_test, read_error_inside_the_file_changes_nothing)
{
    std::string text = "PATH C:\\DOS\n";
    for (int i = 0; text.size() < 12000; ++i) {
        text += "REM line " + std::to_string(i) + "\n";
    }
    const std::string old_bytes = dos_text(text);
    prepare_f(-1, &old_bytes);
    host::fail_reads_after(5000);
    run_and_expect_kept(&old_bytes);
    EXPECT_FALSE(f_has("AUTOEXEC.QN"));
}

TEST_F(failed_edit_test, full_drive_for_a_new_file_leaves_none)
{
    prepare_f(5, nullptr);
    run_and_expect_kept(nullptr);
    EXPECT_FALSE(f_has("AUTOEXEC.BAT"));
}

}  // namespace
