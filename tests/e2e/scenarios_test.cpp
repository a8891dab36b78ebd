// Whole installations, headless, of the qninst program: one table of
// scenarios, each run from the drives a user would have through the keys
// and clicks of a script, and each judged by the whole trees of drives A:
// and C: byte for byte, the standard output, the exit code and the
// screenshots its script took. Where the same run can be given as answers
// up front, that form runs too, without a script, and must leave the same.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "testing/dry_run_check.h"
#include "testing/e2e_fixture.h"

namespace {

// The folders of one run: drives A: and C:, and the run's own folder, where
// the script lies and its screenshots land.
struct machine {
    std::string a, c, work;
};

// The trees of A: and C:; an expectation turns the trees before the run
// into the trees the run must leave.
struct drives_tree {
    tree a, c;
};

const char one_line[] = "To use Quintrel, type 'QN' at any DOS prompt.\n\n";
const char three_lines[] =
    "To use Quintrel, type 'QN' at any DOS prompt.\n\n"
    "Changes have been made to the AUTOEXEC.BAT file.\n"
    "Re-boot your system now to allow changes to take effect.\n\n";

// The closing line, then what was not installed: a packed file whose member
// could not be extracted, kept in the target directory.
const std::string damaged_vx_lines =
    std::string(one_line) +
    "VX.EXE could not be installed from VX.EX_: the file ends inside the compressed data; VX.EX_ was "
    "kept.\n\n";
const std::string seeker_lines = std::string(one_line) +
                                 "SEEKER.EXE could not be installed from SEEKER.EX_: the member is larger than "
                                 "the free space on the drive; SEEKER.EX_ was kept.\n\n";
const std::string damaged_qne_lines = std::string(one_line) +
                                      "QNE.EXE could not be installed from QNE.EX_: the file ends inside the "
                                      "compressed data; QNE.EX_ was kept.\n\n";

// 1993-06-01 12:00:00 UTC, the demo's own stamp.
constexpr std::time_t demo_time = 738936000;

// ---- Scripts. Times are virtual milliseconds: the Enter on the dialog
// falls at 800, the copy pass pauses a second after each of the eleven
// files, the extraction pass takes no time and is followed by a second's
// pause, so the AUTOEXEC.BAT offer is up from about 12.8 s. ----

// Install with the defaults, decline the offer, Ok on the notice; a
// screenshot of every screen on the way.
const char decline_script[] =
    "wait 300\nshot welcome.png\n"
    "key i\nwait 500\nshot location.png\n"
    "key {Enter}\nwait 2500\nshot copy.png\n"
    "wait 9100\nshot extract.png\n"
    "wait 1000\nshot offer.png\n"
    "key n\nwait 500\nshot manual.png\n"
    "key {Enter}\nwait 500\n";

// The same with the mouse alone: Install, Ok, No, Ok on the notice.
const char click_script[] =
    "wait 300\nclick 240 231\nwait 500\nclick 470 251\nwait 14000\nclick 409 251\nwait 500\nshot manual.png\n"
    "click 320 251\nwait 500\n";

// The Target field edited (and shot half typed) back to C:\QN, Ok, then Yes
// and Enter on the boot drive C:.
const char accept_script[] =
    "key i\nwait 500\n"
    "key t\nwait 300\nkey C:\\Q\nwait 1000\nshot field.png\nkey N{Enter}\nwait 300\n"
    "key {Enter}\nwait 13000\nshot offer.png\n"
    "key y\nwait 500\nshot boot_drive.png\n"
    "key {Enter}\nwait 500\n";

// The user names the target directory as the source; no copy pass, so the
// extraction screen is up in the pause right after Ok.
const char source_is_target_script[] =
    "key i\nwait 500\n"
    "key s\nwait 300\nkey C:\\QN{Enter}\nwait 300\n"
    "key {Enter}\nwait 500\nshot extract.png\n"
    "wait 1500\nkey n\nwait 500\nkey {Enter}\nwait 500\n";

// A message box after the AUTOEXEC.BAT notice: shot, then Ok.
const char product_failure_script[] =
    "key i\nwait 500\nkey {Enter}\nwait 14000\nkey n\nwait 500\nkey {Enter}\nwait 500\nshot box.png\n"
    "key {Enter}\nwait 500\n";

// A message box during the copy pass: shot, then Ok.
const char copy_failure_script[] = "key i\nwait 500\nkey {Enter}\nwait 7000\nshot box.png\nkey {Enter}\nwait 500\n";

// ---- Drive C: sizes. ----

// 100 KB: NOTES to QNE.EX_ fit (96416 bytes), ORBITS.EX_ does not.
long long copy_does_not_fit()
{
    return 100;
}

// 419 KB: the copy fits (230426 bytes), the extraction does not fit
// everywhere: while SEEKER.EXE is written, QNE.EXE and the members before
// it and the packed files from SEEKER.EX_ on are all on the drive (445769
// bytes). The failed member is removed, so the rows after it fit again.
long long extraction_does_not_fit()
{
    return 419;
}

long long installed_bytes()
{
    long long bytes = static_cast<long long>(demo_file("NOTES").size() + demo_file("QNINST.EXE").size());
    for (const auto& [packed, m] : demo_members()) {
        bytes += static_cast<long long>(m.bytes.size());
    }
    return bytes;
}

// The smallest drive C:, in whole KB, that holds the copy and the
// extraction: at its fullest a member has just been written while its
// packed file and every later one are still there.
long long extraction_just_fits()
{
    long long peak = 0;
    long long members = static_cast<long long>(demo_file("NOTES").size() + demo_file("QNINST.EXE").size());
    for (std::size_t i = 0; i < std::size(packed_names); ++i) {
        members += static_cast<long long>(demo_members().at(packed_names[i]).bytes.size());
        long long packed_left = 0;
        for (std::size_t j = i; j < std::size(packed_names); ++j) {
            packed_left += static_cast<long long>(demo_file(packed_names[j]).size());
        }
        peak = std::max(peak, members + packed_left);
    }
    return (peak + 1023) / 1024;
}

// What that drive has left once the packed files are gone is more than the
// three product files need, so a QUINTREL.DAT in the start directory,
// copied into the target, takes all but 600 bytes of it: QN.BAT fits,
// CONFIG.QN (1216 bytes) does not.
std::string big_data_file()
{
    long long left = extraction_just_fits() * 1024 - installed_bytes();
    long long size = left - static_cast<long long>(standard_batch_file().size()) - 600;
    return dos_text(std::string(static_cast<std::size_t>(std::max(0LL, size)) / 2, '\n'));
}

// ---- Drives. ----

void set_mtime(const std::string& path, std::time_t when)
{
    struct utimbuf times {
        when, when
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

// The demo distribution in dir, NOTES stamped at an odd second (DOS keeps
// time in two-second steps).
void put_demo(const std::string& dir)
{
    copy_tree(DEMO_DIR, dir);
    set_mtime(dir + "/NOTES", demo_time + 5);
    set_mtime(dir + "/QNINST.EXE", demo_time);
}

void demo_on_a(machine& m)
{
    put_demo(m.a);
}

const std::string old_autoexec = dos_text("@ECHO OFF\npath c:\\dos\n\nSET TEMP=C:\\TEMP\n");
const std::string new_autoexec = dos_text("@ECHO OFF\nPATH C:\\QN;C:\\DOS\nSET TEMP=C:\\TEMP\nQN.BAT");

void demo_and_autoexec(machine& m)
{
    put_demo(m.a);
    support::write_file(m.c + "/AUTOEXEC.BAT", old_autoexec);
}

// An unrelated folder on the DOS PATH: nothing in it is touched.
void demo_and_path_without_jump(machine& m)
{
    put_demo(m.a);
    std::filesystem::create_directory(m.c + "/DOS");
    support::write_file(m.c + "/DOS/JUMP.TXT", "not a batch file\r\n");
}

void demo_in_target(machine& m)
{
    std::filesystem::create_directory(m.c + "/QN");
    put_demo(m.c + "/QN");
}

// An earlier installation: the user's data, settings of their own (the
// product directory among them), a batch file of their own that still
// starts QUINTREL on line 4, and the AUTOEXEC.BAT edit already made.
const std::string user_data = dos_text("Games\nC:\\GAMES\\ORBITS.EXE\n");
const std::string user_batch = dos_text("@ECHO OFF\nREM mine\n:START\nquintrel /fast\nGOTO START\n");
std::string user_configuration()
{
    std::string record = new_configuration("D:\\MENU");
    record[60] = 'x';      // a byte the installer never writes
    record[1184 + 5] = 2;  // message box band green
    return record;
}

void earlier_installation(machine& m)
{
    put_demo(m.a);
    std::filesystem::create_directory(m.c + "/QN");
    support::write_file(m.c + "/QN/QUINTREL.DAT", user_data);
    support::write_file(m.c + "/QN/CONFIG.QN", user_configuration());
    support::write_file(m.c + "/QN/QN.BAT", user_batch);
    support::write_file(m.c + "/AUTOEXEC.BAT", new_autoexec);
}

// JUMP.BAT in the start directory (A:\) and in the first PATH directory.
void jump_in_start_and_path(machine& m)
{
    put_demo(m.a);
    support::write_file(m.a + "/JUMP.BAT", "@ECHO stale\r\n");
    std::filesystem::create_directory(m.c + "/DOS");
    support::write_file(m.c + "/DOS/JUMP.BAT", "@ECHO on the path\r\n");
}

// JUMP.BAT only along the PATH, in both of its directories.
void jump_along_path(machine& m)
{
    put_demo(m.a);
    for (const char* dir : {"/DOS", "/UTIL"}) {
        std::filesystem::create_directory(m.c + dir);
        support::write_file(m.c + dir + "/JUMP.BAT", std::string("@ECHO ") + dir + "\r\n");
    }
}

// VX.EX_ cut to half its length: its compressed data ends early.
const char damaged_name[] = "VX.EX_";
std::string damaged_bytes()
{
    std::string bytes = demo_file(damaged_name);
    return bytes.substr(0, bytes.size() / 2);
}

void demo_with_damaged_file(machine& m)
{
    put_demo(m.a);
    support::write_file(m.a + "/" + damaged_name, damaged_bytes());
}

// A complete earlier installation of the demo with an older QNE.EXE of its
// own; then the distribution's QNE.EX_ is cut in half.
const std::string older_qne = "MZ an older QNE.EXE";

void earlier_installation_and_damaged_qne(machine& m)
{
    earlier_installation(m);
    support::write_file(m.c + "/QN/QNE.EXE", older_qne);
    tree installed;
    add_installation(installed, "QN");
    for (const auto& [path, bytes] : installed) {
        if (path.back() != '/' && !support::file_exists(m.c + "/" + path)) {
            support::write_file(m.c + "/" + path, bytes);
        }
    }
    std::string bytes = demo_file("QNE.EX_");
    support::write_file(m.a + "/QNE.EX_", bytes.substr(0, bytes.size() / 2));
}

void demo_and_big_data_file(machine& m)
{
    put_demo(m.a);
    support::write_file(m.a + "/QUINTREL.DAT", big_data_file());
}

void nothing(machine&) {}

// ---- Expectations. ----

void expect_plain_stamps(const std::string& dir, std::time_t notes)
{
    EXPECT_EQ(mtime_of(dir + "/NOTES"), notes) << "NOTES keeps its DOS date and time";
    EXPECT_EQ(mtime_of(dir + "/QNINST.EXE"), demo_time) << "QNINST.EXE keeps its DOS date and time";
}

void unchanged(const machine&, drives_tree&) {}

void installed(const machine& m, drives_tree& t)
{
    add_installation(t.c, "QN");
    expect_plain_stamps(m.c + "/QN", demo_time + 4);
}

void installed_with_autoexec(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c["AUTOEXEC.BAT"] = new_autoexec;
    t.c["AUTOEXEC.QN"] = old_autoexec;
}

void installed_with_new_autoexec(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c["AUTOEXEC.BAT"] = dos_text("PATH C:\\QN\nPROMPT $p$g\nQN.BAT");
}

void installed_in_place(const machine& m, drives_tree& t)
{
    add_installation(t.c, "QN");
    for (const char* packed : packed_names) {
        t.c.erase(std::string("QN/") + packed);
    }
    expect_plain_stamps(m.c + "/QN", demo_time + 5);
}

void reinstalled(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c["QN/QUINTREL.DAT"] = user_data;
    t.c["QN/CONFIG.QN"] = user_configuration();
    t.c["QN/QN.BAT"] = user_batch;
    // Already edited: neither the file nor a backup is written.
    t.c["AUTOEXEC.BAT"] = new_autoexec;
}

// Everything installed again but QNE.EXE, which the damaged QNE.EX_ could
// not replace: the old one stays whole, and the cut packed file is kept.
void reinstalled_old_qne_kept(const machine& m, drives_tree& t)
{
    reinstalled(m, t);
    t.c["QN/QNE.EXE"] = older_qne;
    std::string bytes = demo_file("QNE.EX_");
    t.c["QN/QNE.EX_"] = bytes.substr(0, bytes.size() / 2);
}

void installed_first_jump_gone(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.a.erase("JUMP.BAT");
}

void installed_path_jump_gone(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c.erase("DOS/JUMP.BAT");
}

void installed_but_damaged(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c.erase("QN/" + demo_members().at(damaged_name).name);
    t.c[std::string("QN/") + damaged_name] = damaged_bytes();
}

void target_created_only(const machine&, drives_tree& t)
{
    t.c["QN/"] = "";
}

void copied_up_to_qne(const machine&, drives_tree& t)
{
    t.c["QN/"] = "";
    for (const char* name : {"NOTES", "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_", "QNE.EX_"}) {
        t.c[std::string("QN/") + name] = demo_file(name);
    }
}

void installed_but_seeker(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c.erase("QN/SEEKER.EXE");
    t.c["QN/SEEKER.EX_"] = demo_file("SEEKER.EX_");
}

void installed_but_configuration(const machine& m, drives_tree& t)
{
    installed(m, t);
    t.c["QN/QUINTREL.DAT"] = big_data_file();
    t.c.erase("QN/CONFIG.QN");
}

// ---- Screenshots. ----

screen_image shot(const machine& m, const char* name)
{
    return read_shot(m.work + "/" + name);
}

void look_welcome(const machine& m)
{
    screen_image welcome = shot(m, "welcome.png");
    EXPECT_TRUE(shows_text(welcome, 216, 70, "Welcome to Quintrel 3.01 !", red, light_grey));
    EXPECT_TRUE(bevel_is(welcome, 80, 200, 560, 290, false));
    EXPECT_TRUE(bevel_is(welcome, 205, 220, 275, 242, true));
    EXPECT_TRUE(bevel_is(welcome, 365, 220, 435, 242, true));
    EXPECT_TRUE(shows_text(welcome, 213, 228, "I", red, light_grey));
    EXPECT_TRUE(shows_text(welcome, 221, 228, "nstall", black, light_grey));
}

void look_location(const machine& m)
{
    screen_image location = shot(m, "location.png");
    EXPECT_TRUE(shows_text(location, 130, 140, "Source drive/directory: ", black, light_grey));
    EXPECT_TRUE(shows_text(location, 322, 140, "A:\\", blue, light_grey));
    EXPECT_TRUE(shows_text(location, 322, 160, "C:\\QN", blue, light_grey));
    EXPECT_TRUE(bevel_is(location, 80, 220, 560, 284, false));
    for (int left : {135, 285, 435}) {
        EXPECT_TRUE(bevel_is(location, left, 240, left + 70, 262, true)) << left;
    }
    EXPECT_TRUE(shows_text(location, 463, 248, "Ok", red, light_grey));
}

void look_copy(const machine& m)
{
    // Rows 0 and 1 done, row 2 copied and in its pause; the bar frames red.
    screen_image copy = shot(m, "copy.png");
    EXPECT_TRUE(frame_is(copy, 140, 250, 545, 260, red));
    EXPECT_TRUE(frame_is(copy, 140, 265, 545, 275, red));
    EXPECT_TRUE(bevel_is(copy, 80, 240, 560, 284, false));
    EXPECT_TRUE(shows_text(copy, 100, 251, "File", black, light_grey));
    EXPECT_TRUE(shows_text(copy, 92, 266, "Total", black, light_grey));
    EXPECT_TRUE(shows_row(copy, 60, "Installing ", "C:\\QN\\NOTES", "Done.", black));
    EXPECT_TRUE(shows_row(copy, 75, "Installing ", "C:\\QN\\QNINST.EXE", "Done.", black));
    EXPECT_TRUE(shows_row(copy, 90, "Installing ", "C:\\QN\\QUINTREL.EX_", "Done.", black));
    EXPECT_EQ(bar_right_edge(copy, blue, 251, 259), 544) << "File bar of a finished file";
    long done = static_cast<long>(demo_file("NOTES").size() + demo_file("QNINST.EXE").size() +
                                  demo_file("QUINTREL.EX_").size());
    EXPECT_EQ(bar_right_edge(copy, blue, 266, 274), 141 + 403 * done / 230426);
    EXPECT_EQ(colour_span(copy, black, 40, 105, 600, 112).first, -1) << "row 3 not begun";
}

void look_extraction(const machine& m)
{
    // Every packed file done, the Total bar full to the inside of its
    // frame; no File bar.
    screen_image extract = shot(m, "extract.png");
    int y = 60;
    for (const char* packed : packed_names) {
        EXPECT_TRUE(shows_row(extract, y, "Extracting ", packed, "Done.", black)) << packed;
        y += 15;
    }
    EXPECT_TRUE(bevel_is(extract, 80, 255, 560, 285, false));
    EXPECT_TRUE(frame_is(extract, 140, 265, 545, 275, red));
    EXPECT_EQ(bar_right_edge(extract, blue, 266, 274), 544);
    EXPECT_EQ(colour_span(extract, red, 130, 250, 560, 260).first, -1) << "no File bar frame";
}

void look_offer(const machine& m)
{
    screen_image offer = shot(m, "offer.png");
    EXPECT_TRUE(shows_text(offer, 135, 140, "Would you like these changes made for you?", black, light_grey));
    EXPECT_TRUE(bevel_is(offer, 205, 240, 275, 262, true));
    EXPECT_TRUE(bevel_is(offer, 374, 240, 444, 262, true));
    EXPECT_TRUE(shows_text(offer, 230, 248, "Y", red, light_grey));
    EXPECT_TRUE(shows_text(offer, 401, 248, "N", red, light_grey));
}

void look_manual_change(const machine& m)
{
    screen_image manual = shot(m, "manual.png");
    EXPECT_TRUE(shows_text(manual, 125, 80, "Make sure that you make these changes yourself and", black, light_grey));
    EXPECT_TRUE(shows_text(manual, 159, 120, "Add Quintrel directory to the PATH", blue, light_grey));
    EXPECT_TRUE(shows_text(manual, 159, 140, "Make 'QN.BAT' the last line in AUTOEXEC.BAT", blue, light_grey));
    EXPECT_TRUE(bevel_is(manual, 285, 240, 355, 262, true));
    EXPECT_TRUE(shows_text(manual, 313, 248, "Ok", red, light_grey));
}

void look_welcome_to_notice(const machine& m)
{
    look_welcome(m);
    look_location(m);
    look_copy(m);
    look_extraction(m);
    look_offer(m);
    look_manual_change(m);
}

void look_field_and_boot_drive(const machine& m)
{
    // The Target button pressed, the field open: typed text white on blue.
    screen_image field = shot(m, "field.png");
    EXPECT_TRUE(bevel_is(field, 285, 240, 355, 262, false));
    EXPECT_TRUE(bevel_is(field, 135, 240, 205, 262, true));
    EXPECT_TRUE(shows_text(field, 322, 160, "C:\\Q", white, blue));
    EXPECT_TRUE(shows_text(field, 362, 160, std::string(25, ' '), white, blue)) << "the rest of the 30 cells";
    EXPECT_EQ(field.at(562, 168), blue) << "the field's extra column and row";

    screen_image offer = shot(m, "offer.png");
    EXPECT_TRUE(bevel_is(offer, 205, 240, 275, 262, true));

    screen_image boot = shot(m, "boot_drive.png");
    EXPECT_TRUE(bevel_is(boot, 205, 240, 275, 262, false)) << "Yes pressed";
    EXPECT_TRUE(bevel_is(boot, 374, 240, 444, 262, true));
    EXPECT_TRUE(shows_text(boot, 180, 160, "Enter the Boot drive:", black, light_grey));
    EXPECT_TRUE(shows_text(boot, 356, 160, "C", white, blue));
}

void look_no_copy_screen(const machine& m)
{
    screen_image extract = shot(m, "extract.png");
    EXPECT_TRUE(shows_row(extract, 60, "Extracting ", "QUINTREL.EX_", "Done.", black));
    EXPECT_TRUE(shows_row(extract, 180, "Extracting ", "CHANGES.NE_", "Done.", black));
    EXPECT_EQ(bar_right_edge(extract, blue, 266, 274), 544);
}

// Every row done but the one of failed, which ends in "Error" in red.
void expect_extraction_rows(const machine& m, const std::string& failed)
{
    screen_image extract = shot(m, "extract.png");
    int y = 60;
    for (const char* packed : packed_names) {
        bool damaged = packed == failed;
        EXPECT_TRUE(shows_row(extract, y, "Extracting ", packed, damaged ? "Error" : "Done.", damaged ? red : black))
            << packed;
        y += 15;
    }
    EXPECT_EQ(bar_right_edge(extract, blue, 266, 274), 544) << "the pass goes on to the end";
}

void look_damaged_row(const machine& m)
{
    expect_extraction_rows(m, damaged_name);
}

void look_seeker_row(const machine& m)
{
    expect_extraction_rows(m, "SEEKER.EX_");
}

void expect_box(const machine& m, const std::string& text)
{
    screen_image box = shot(m, "box.png");
    EXPECT_TRUE(box_says(box, text)) << text;
    EXPECT_TRUE(frame_is(box, 190, 130, 440, 200, black));
    EXPECT_TRUE(frame_is(box, 191, 131, 439, 199, red));
    EXPECT_TRUE(bevel_is(box, 288, 168, 342, 186, true)) << "the box's Ok button";
    EXPECT_TRUE(shows_text(box, 308, 174, "Ok", red, light_grey));
}

void look_no_distribution(const machine& m)
{
    expect_box(m, "Unable to copy [NOTES]");
    screen_image box = shot(m, "box.png");
    EXPECT_TRUE(shows_row(box, 60, "Installing ", "C:\\QN\\NOTES", "Error", red));
    EXPECT_EQ(bar_right_edge(box, blue, 251, 259), -1);
    EXPECT_EQ(bar_right_edge(box, blue, 266, 274), -1);
}

void look_copy_drive_full(const machine& m)
{
    expect_box(m, "Unable to copy [ORBITS.EX_]");
    // Row 5 runs under the box; row 4 is done.
    screen_image box = shot(m, "box.png");
    EXPECT_TRUE(shows_row(box, 120, "Installing ", "C:\\QN\\QNE.EX_", "Done.", black));
    EXPECT_TRUE(shows_text(box, 50, 135, "Installing ", black, light_grey));
}

void look_product_drive_full(const machine& m)
{
    expect_box(m, "Unable to create CONFIG.QN");
}

// One scenario: how the drives are arranged, the run, and what it must
// leave. A field left out takes the most common case: the demo on A:, one
// run, exit code 0 with the closing line, the default installation.
struct scenario {
    const char* name;
    void (*arrange)(machine&) = demo_on_a;
    std::vector<std::string> options = {};  // beyond the drives, the start and the script
    long long (*c_free_kb)() = nullptr;     // nullptr = unlimited
    const char* script;
    int runs = 1;  // the same run repeated over what the last left
    int code = 0;
    const char* out = one_line;
    void (*expect)(const machine&, drives_tree&) = installed;
    void (*look)(const machine&) = nullptr;  // nullptr: no screenshots
    // The answer options that make the same run with no script; empty:
    // the scenario has no answered form.
    std::vector<std::string> answers = {};
};

// clang-format off
const scenario scenarios[] = {
    {.name = "esc_on_the_welcome_screen_changes_nothing",
     .script = "wait 300\nkey {Esc}\n",
     .out = "",
     .expect = unchanged},
    {.name = "default_install_declining_the_offer",
     .arrange = demo_and_path_without_jump,
     .options = {"--dos-path", "C:\\DOS"},
     .script = decline_script,
     .look = look_welcome_to_notice,
     .answers = {"--autoexec", "no"}},
    {.name = "default_install_by_mouse_clicks",
     .script = click_script,
     .look = look_manual_change,
     .answers = {"--autoexec", "no"}},
    {.name = "default_install_without_a_mouse",
     .options = {"--no-mouse"},
     .script = decline_script,
     .look = look_welcome_to_notice,
     .answers = {"--autoexec", "no"}},
    {.name = "autoexec_edited_with_a_backup",
     .arrange = demo_and_autoexec,
     .script = accept_script,
     .out = three_lines,
     .expect = installed_with_autoexec,
     .look = look_field_and_boot_drive,
     .answers = {"--autoexec", "yes"}},
    {.name = "autoexec_created_without_a_backup",
     .script = accept_script,
     .expect = installed_with_new_autoexec,
     .answers = {"--autoexec", "yes"}},
    {.name = "source_equal_to_target_unpacks_in_place",
     .arrange = demo_in_target,
     .script = source_is_target_script,
     .expect = installed_in_place,
     .look = look_no_copy_screen,
     .answers = {"--source", "C:\\QN", "--autoexec", "no"}},
    {.name = "reinstall_keeps_data_settings_and_autoexec",
     .arrange = earlier_installation,
     .script = accept_script,
     .runs = 2,
     .expect = reinstalled,
     .answers = {"--autoexec", "yes"}},
    {.name = "jump_bat_in_start_directory_deleted_not_the_one_on_path",
     .arrange = jump_in_start_and_path,
     .options = {"--dos-path", "C:\\DOS"},
     .script = decline_script,
     .expect = installed_first_jump_gone,
     .answers = {"--autoexec", "no"}},
    {.name = "jump_bat_first_along_path_deleted",
     .arrange = jump_along_path,
     .options = {"--dos-path", "C:\\DOS;C:\\UTIL"},
     .script = decline_script,
     .expect = installed_path_jump_gone,
     .answers = {"--autoexec", "no"}},
    {.name = "damaged_packed_file_kept_the_others_extracted",
     .arrange = demo_with_damaged_file,
     .script = decline_script,
     .code = 1,
     .out = damaged_vx_lines.c_str(),
     .expect = installed_but_damaged,
     .look = look_damaged_row,
     .answers = {"--autoexec", "no"}},
    {.name = "reinstall_with_a_damaged_packed_file_keeps_the_old_program",
     .arrange = earlier_installation_and_damaged_qne,
     .script = accept_script,
     .code = 1,
     .out = damaged_qne_lines.c_str(),
     .expect = reinstalled_old_qne_kept,
     .answers = {"--autoexec", "yes"}},
    {.name = "source_without_distribution",
     .arrange = nothing,
     .script = copy_failure_script,
     .code = 1,
     .out = "",
     .expect = target_created_only,
     .look = look_no_distribution,
     .answers = {"--autoexec", "no"}},
    {.name = "drive_full_during_copy",
     .c_free_kb = copy_does_not_fit,
     .script = copy_failure_script,
     .code = 1,
     .out = "",
     .expect = copied_up_to_qne,
     .look = look_copy_drive_full,
     .answers = {"--autoexec", "no"}},
    {.name = "drive_full_during_extraction_keeps_the_packed_file",
     .c_free_kb = extraction_does_not_fit,
     .script = decline_script,
     .code = 1,
     .out = seeker_lines.c_str(),
     .expect = installed_but_seeker,
     .look = look_seeker_row,
     .answers = {"--autoexec", "no"}},
    {.name = "drive_full_during_product_files",
     .arrange = demo_and_big_data_file,
     .c_free_kb = extraction_just_fits,
     .script = product_failure_script,
     .code = 1,
     .expect = installed_but_configuration,
     .look = look_product_drive_full,
     .answers = {"--autoexec", "no"}},
};
// clang-format on

void PrintTo(const scenario& s, std::ostream* os)
{
    *os << s.name;
}

class whole_installation : public ::testing::TestWithParam<scenario> {};

machine arranged(const scenario& s)
{
    machine m{support::make_temp_dir("e2e-a"), support::make_temp_dir("e2e-c"), support::make_temp_dir("e2e-run")};
    s.arrange(m);
    return m;
}

// The drives, the start, and the scenario's own options.
std::vector<std::string> machine_options(const scenario& s, const machine& m)
{
    std::string drive_c = "C=" + m.c;
    if (s.c_free_kb != nullptr) {
        drive_c += ",free=" + std::to_string(s.c_free_kb());
    }
    std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + m.a,
                                     "--mount",     drive_c,      "--start", "A:\\"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    return args;
}

void expect_trees(const machine& m, const drives_tree& expected)
{
    drives_tree actual{read_tree(m.a), read_tree(m.c)};
    EXPECT_EQ(actual.a, expected.a) << "drive A:";
    for (const auto& [path, bytes] : expected.c) {
        auto found = actual.c.find(path);
        if (found == actual.c.end()) {
            ADD_FAILURE() << "C:/" << path << " missing";
        } else if (found->second != bytes) {
            ADD_FAILURE() << "C:/" << path << " differs: " << found->second.size() << " bytes, " << bytes.size()
                          << " expected";
        }
    }
    for (const auto& [path, bytes] : actual.c) {
        if (expected.c.count(path) == 0) {
            ADD_FAILURE() << "C:/" << path << " not expected";
        }
    }
}

TEST_P(whole_installation, leaves_the_drives_output_and_screens_expected)
{
    const scenario& s = GetParam();
    machine m = arranged(s);
    ASSERT_FALSE(HasFailure());
    drives_tree expected{read_tree(m.a), read_tree(m.c)};

    support::write_file(m.work + "/input.script", s.script);
    std::vector<std::string> args = machine_options(s, m);
    args.insert(args.end(), {"--script", "input.script"});
    for (int run = 1; run <= s.runs; ++run) {
        support::run_result r = support::run_program(args, "", m.work);
        EXPECT_EQ(r.code, s.code) << "run " << run << ": " << r.err;
        EXPECT_EQ(r.out, s.out) << "run " << run;
    }

    s.expect(m, expected);
    expect_trees(m, expected);
    if (s.look != nullptr) {
        s.look(m);
    }
}

// The answered form: no script, no waiting; every message box the run
// closed by itself is on standard error, as the log records it.
TEST_P(whole_installation, answered_up_front_leaves_the_same_drives_and_output)
{
    const scenario& s = GetParam();
    if (s.answers.empty()) {
        GTEST_SKIP() << "no answered form";
    }
    machine m = arranged(s);
    ASSERT_FALSE(HasFailure());
    drives_tree expected{read_tree(m.a), read_tree(m.c)};

    std::vector<std::string> args = machine_options(s, m);
    args.insert(args.end(), s.answers.begin(), s.answers.end());
    args.insert(args.end(), {"--log", "run.log"});
    for (int run = 1; run <= s.runs; ++run) {
        support::run_result r = support::run_program(args, "", m.work);
        EXPECT_EQ(r.code, s.code) << "run " << run << ": " << r.err;
        EXPECT_EQ(r.out, s.out) << "run " << run;
        std::string messages;
        const std::string log = support::read_file(m.work + "/run.log");
        const std::string mark = "stage=message text=\"";
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            const std::size_t from = at + mark.size();
            messages += "qninst: " + log.substr(from, log.find('"', from) - from) + "\n";
        }
        EXPECT_EQ(r.err, messages) << "run " << run;
        std::filesystem::remove(m.work + "/run.log");
    }

    s.expect(m, expected);
    expect_trees(m, expected);
}

// A dry run before the last run: the drives stay as they were to the last
// byte, date and permission, and its plan and exit code are what the real
// run then does; in the scripted form and in the answered one.
TEST_P(whole_installation, dry_run_changes_nothing_and_its_plan_is_the_real_run)
{
    const scenario& s = GetParam();
    std::vector<std::vector<std::string>> forms = {{"--script", "input.script"}};
    if (!s.answers.empty()) {
        forms.push_back(s.answers);
    }
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form[0]);
        machine m = arranged(s);
        support::write_file(m.work + "/input.script", s.script);
        std::vector<std::string> args = machine_options(s, m);
        args.insert(args.end(), form.begin(), form.end());
        for (int run = 1; run < s.runs; ++run) {
            EXPECT_EQ(support::run_program(args, "", m.work).code, s.code) << "run " << run;
        }
        const dry_run::snapshot before = dry_run::take(m.c, "C:\\", dry_run::take(m.a, "A:\\"));
        const std::time_t started = std::time(nullptr);
        std::vector<std::string> dry = args;
        dry.insert(dry.end(), {"--dry-run", "--log", "dry.log"});
        const support::run_result planned = support::run_program(dry, "", m.work);
        EXPECT_EQ(planned.code, s.code) << planned.err;
        dry_run::expect_unchanged(before, dry_run::take(m.c, "C:\\", dry_run::take(m.a, "A:\\")));
        ASSERT_EQ(planned.out.substr(0, std::strlen(s.out)), s.out);
        const std::string log = support::read_file(m.work + "/dry.log");
        EXPECT_NE(log.find(" stage=start dry-run=yes "), std::string::npos) << log;
        EXPECT_EQ(log.find(" stage=exit dry-run=yes "), log.rfind(" stage=")) << log;

        const support::run_result real = support::run_program(args, "", m.work);
        EXPECT_EQ(real.code, planned.code) << real.err;
        EXPECT_EQ(real.out, s.out);
        EXPECT_EQ(real.err, planned.err);
        dry_run::expect_plan_kept(planned.out.substr(std::strlen(s.out)), before,
                                  dry_run::take(m.c, "C:\\", dry_run::take(m.a, "A:\\")), real.code, started,
                                  std::time(nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(demo, whole_installation, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<scenario>& p) { return std::string(p.param.name); });

}  // namespace
