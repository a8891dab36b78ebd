// The extraction pass and the install sequence around it.
#include <cstring>

#include "distribution.h"
#include "install/extraction_pass.h"
#include "testing/installer_fixture.h"
#include "unpack/unpack_status.h"

namespace {

void put_word(std::string& bytes, unsigned value)
{
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8 & 0xFF);
}

// A packed file whose one member, stored under name, decodes to the single
// byte 'A'.
std::string packed_file(const std::string& name)
{
    std::string bytes;
    put_word(bytes, static_cast<unsigned>(18 + name.size()));
    bytes += std::string(8, '\0');
    put_word(bytes, 7);  // packed size
    put_word(bytes, 0);
    put_word(bytes, 1);  // unpacked size
    put_word(bytes, 0);
    put_word(bytes, 0);
    bytes += name;
    put_word(bytes, 0);  // trailer word
    put_word(bytes, 0);  // no extension records
    bytes += std::string("\x00\x01\x00\x00\x04\x10\x00", 7);
    return bytes;
}

// Ends in the middle of its member header.
const std::string damaged_packed_file("\x17\x00\x00\x00\x00", 5);

std::string member_name(int row)
{
    return "MEMBER" + std::to_string(row) + ".TXT";
}

constexpr int damaged_row = 6;

// What the way out says of the damaged row: its header is cut, so the
// member has no name yet.
const char damaged_line[] =
    "The file packed in VX.EX_ could not be installed: the file ends inside the member header; it was kept.\n\n";
const std::string closing_line = "To use Quintrel, type 'QN' at any DOS prompt.\n\n";

class extraction_test : public installer_test {
protected:
    // The nine packed files in host_dir, the one of damaged_row damaged;
    // rows 0 and 1 as plain files.
    static void write_packed_files(const std::string& host_dir)
    {
        support::write_file(host_dir + "/NOTES", "notes");
        support::write_file(host_dir + "/QNINST.EXE", "program");
        for (int row = 2; row < install_table_rows; ++row) {
            support::write_file(host_dir + "/" + install_table[row],
                                row == damaged_row ? damaged_packed_file : packed_file(member_name(row)));
        }
    }

    // Each packed file unpacked and gone, the damaged one kept.
    static void expect_extracted(const std::string& host_dir)
    {
        for (int row = 2; row < install_table_rows; ++row) {
            std::string packed = host_dir + "/" + install_table[row];
            if (row == damaged_row) {
                EXPECT_EQ(support::read_file(packed), damaged_packed_file);
                EXPECT_FALSE(support::file_exists(host_dir + "/" + member_name(row)));
            } else {
                EXPECT_FALSE(support::file_exists(packed)) << install_table[row];
                EXPECT_EQ(support::read_file(host_dir + "/" + member_name(row)), "A") << install_table[row];
            }
        }
        EXPECT_EQ(support::read_file(host_dir + "/NOTES"), "notes");
        EXPECT_EQ(support::read_file(host_dir + "/QNINST.EXE"), "program");
    }
};

TEST_F(extraction_test, unpacks_each_file_in_the_target_and_keeps_a_damaged_one)
{
    write_packed_files(c_dir + "/QN");
    open_screen();
    std::strcpy(choices.target_path, "C:\\QN");
    run_extraction_pass(&choices);
    expect_extracted(c_dir + "/QN");

    screen_image screen = current_screen();
    for (int row = 2; row < install_table_rows; ++row) {
        int y = 60 + 15 * (row - 2);
        std::string name = install_table[row];
        int after = 138 + 8 * static_cast<int>(name.size());
        EXPECT_TRUE(shows_text(screen, 50, y, "Extracting ", black, light_grey)) << name;
        EXPECT_TRUE(shows_text(screen, 138, y, name, blue, light_grey)) << name;
        EXPECT_TRUE(shows_text(screen, after, y, " ... ", black, light_grey)) << name;
        if (row == damaged_row) {
            EXPECT_TRUE(shows_text(screen, after + 40, y, "Error", red, light_grey)) << name;
        } else {
            EXPECT_TRUE(shows_text(screen, after + 40, y, "Done.", black, light_grey)) << name;
        }
    }
    // Nothing below the ninth row; the Total bar full inside its frame.
    EXPECT_EQ(colour_span(screen, black, 40, 190, 600, 254).first, -1);
    EXPECT_EQ(colour_span(screen, blue, 130, 266, 560, 274), std::make_pair(141, 544));
    EXPECT_EQ(colour_span(screen, blue, 130, 265, 560, 265).first, -1);
    EXPECT_EQ(screen.at(140, 265), red);
    EXPECT_EQ(screen.at(545, 275), red);
    EXPECT_TRUE(shows_text(screen, 92, 266, "Total", black, light_grey));
    EXPECT_EQ(screen.at(80, 255), dark_grey);
    EXPECT_EQ(screen.at(560, 285), white);
    // No File bar on this screen.
    EXPECT_EQ(colour_span(screen, red, 130, 245, 560, 262).first, -1);
}

// Each failed row is recorded with what stopped it and the member it was to
// give, when the header got as far as a usable name; a later pass starts
// afresh.
TEST_F(extraction_test, failed_rows_are_recorded_with_their_member)
{
    write_packed_files(c_dir + "/QN");
    std::string cut = packed_file("SEEKER.EXE");
    support::write_file(c_dir + "/QN/SEEKER.EX_", cut.substr(0, cut.size() - 4));
    support::write_file(c_dir + "/QN/FORMS._", packed_file("..\\EVIL"));
    open_screen();
    std::strcpy(choices.target_path, "C:\\QN");
    run_extraction_pass(&choices);
    for (int row = 0; row < install_table_rows; ++row) {
        std::string name = install_table[row];
        const int outcome = name == "VX.EX_"       ? unpack_truncated_header
                            : name == "SEEKER.EX_" ? unpack_truncated_data
                            : name == "FORMS._"    ? unpack_bad_member_name
                                                   : unpack_ok;
        EXPECT_EQ(extraction_failed[row], outcome) << name;
        EXPECT_STREQ(failed_member_name[row], name == "SEEKER.EX_" ? "SEEKER.EXE" : "") << name;
    }
    write_packed_files(c_dir + "/QN");
    run_extraction_pass(&choices);
    for (int row = 0; row < install_table_rows; ++row) {
        EXPECT_EQ(extraction_failed[row], row == damaged_row ? unpack_truncated_header : unpack_ok)
            << install_table[row];
    }
}

// After the closing lines the way out names what was not installed and
// what stopped it; a run that left a program out ends with 1 even where the
// flow says 0. An AUTOEXEC.BAT that could not be edited is named, but the
// code stays: the notice asked for the changes by hand, as No does.
TEST_F(installer_test, exit_names_what_was_not_installed)
{
    struct exit_case {
        std::int16_t installed, autoexec_edit_failed, code;
        std::vector<std::pair<int, int>> failed_rows;  // row, unpack outcome
        const char* member;                            // of the first failed row
        int exit_code;
        std::string console;
    };
    const std::string one = "To use Quintrel, type 'QN' at any DOS prompt.\n\n";
    const std::string autoexec_line =
        "AUTOEXEC.BAT could not be edited and was not changed; make the changes shown by hand.\n";
    const exit_case cases[] = {
        {1, 0, 0, {}, "", 0, one},
        {0, 0, 0, {}, "", 0, ""},
        {1,
         0,
         0,
         {{4, unpack_incomplete_code}},
         "QNE.EXE",
         1,
         one + "QNE.EXE could not be installed from QNE.EX_: " + unpack_outcome_text(unpack_incomplete_code) +
             "; QNE.EX_ was kept.\n\n"},
        {1,
         0,
         0,
         {{5, unpack_no_room}},
         "ORBITS.EXE",
         1,
         one + "ORBITS.EXE could not be installed from ORBITS.EX_: " + unpack_outcome_text(unpack_no_room) +
             "; ORBITS.EX_ was kept.\n\n"},
        {1, 1, 0, {}, "", 0, one + autoexec_line + "\n"},
        {1,
         1,
         1,
         {{2, unpack_truncated_header}, {10, unpack_bad_member_name}},
         "",
         1,
         one + "The file packed in QUINTREL.EX_ could not be installed: " +
             unpack_outcome_text(unpack_truncated_header) + "; it was kept.\n" +
             "The file packed in CHANGES.NE_ could not be installed: " + unpack_outcome_text(unpack_bad_member_name) +
             "; it was kept.\n" + autoexec_line + "\n"},
    };
    for (const exit_case& c : cases) {
        power_on();
        open_screen();
        std::strcpy(installed_target, "C:\\");
        files_installed = c.installed;
        autoexec_failed = c.autoexec_edit_failed;
        for (const auto& [row, outcome] : c.failed_rows) {
            extraction_failed[row] = static_cast<std::int16_t>(outcome);
            std::snprintf(failed_member_name[row], member_name_size, "%s",
                          row == c.failed_rows[0].first ? c.member : "");
        }
        EXPECT_EQ(exit_code_of([&] { exit_installer(c.code); }), c.exit_code) << c.console;
        EXPECT_EQ(console, c.console);
    }
}

TEST_F(extraction_test, total_bar_ends_at_97_plus_44_per_row_and_full_after_the_last)
{
    for (int row = 2; row < install_table_rows; ++row) {
        EXPECT_EQ(extraction_bar_right(row), row == 10 ? 544 : 97 + 44 * row) << row;
    }
}

// Source and target the same string: no copy screen, the packed files are
// unpacked where they lie; then the AUTOEXEC offer (declined), the notice,
// the product files and the closing line. With a mouse and without.
TEST_F(extraction_test, same_source_and_target_skip_the_copy_pass)
{
    for (bool mouse : {true, false}) {
        power_on();
        host::set_mouse_present(mouse);
        write_packed_files(c_dir + "/QN");
        start_at("C:\\QN");
        // The damaged packed file makes the installation incomplete.
        EXPECT_EQ(run_installer("key I{Enter}\nwait 5000\nkey N\nwait 1000\nkey {Enter}\n"), 1) << mouse;
        EXPECT_EQ(console, closing_line + damaged_line);
        expect_extracted(c_dir + "/QN");
        EXPECT_TRUE(support::file_exists(c_dir + "/QN/QN.BAT"));
        EXPECT_TRUE(support::file_exists(c_dir + "/QN/CONFIG.QN"));
        EXPECT_EQ(files_installed, 1);
        EXPECT_EQ(mouse_buttons != 0, mouse);
    }
}

// Only the first JUMP.BAT along the search path goes.
TEST_F(extraction_test, first_jump_batch_on_the_search_path_is_deleted)
{
    struct jump_case {
        bool in_start_directory;
        const char* deleted;
        std::vector<const char*> kept;
    };
    const jump_case cases[] = {
        {false, "/UTIL/JUMP.BAT", {"/BIN/JUMP.BAT"}},
        {true, "/QN/JUMP.BAT", {"/UTIL/JUMP.BAT", "/BIN/JUMP.BAT"}},
    };
    for (const jump_case& c : cases) {
        power_on();
        write_packed_files(c_dir + "/QN");
        host::set_dos_path("C:\\NONE;C:\\UTIL;C:\\BIN");
        support::write_file(c_dir + "/UTIL/JUMP.BAT", "old");
        support::write_file(c_dir + "/BIN/JUMP.BAT", "old");
        if (c.in_start_directory) {
            support::write_file(c_dir + "/QN/JUMP.BAT", "old");
        }
        start_at("C:\\QN");
        EXPECT_EQ(run_installer("key I{Enter}\nwait 5000\nkey N\nwait 1000\nkey {Enter}\n"), 1);
        EXPECT_FALSE(support::file_exists(c_dir + c.deleted)) << c.deleted;
        for (const char* kept : c.kept) {
            EXPECT_TRUE(support::file_exists(c_dir + kept)) << kept;
        }
    }
}

// The whole installation from A: into the default target.
TEST(whole_program, installs_a_distribution_and_leaves_the_closing_line)
{
    std::string a = support::make_temp_dir("whole-a");
    std::string c = support::make_temp_dir("whole-c");
    support::write_file(a + "/NOTES", "notes");
    support::write_file(a + "/QNINST.EXE", "program");
    for (int row = 2; row < install_table_rows; ++row) {
        support::write_file(a + "/" + install_table[row], packed_file(member_name(row)));
    }
    std::string script_path = a + "/../whole.script";
    support::write_file(script_path, "key I{Enter}\nwait 20000\nkey N\nwait 1000\nkey {Enter}\n");
    support::run_result r = run_qninst({"--mount", "A=" + a, "--mount", "C=" + c, "--script", script_path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "To use Quintrel, type 'QN' at any DOS prompt.\n\n");
    EXPECT_EQ(support::read_file(c + "/QN/NOTES"), "notes");
    for (int row = 2; row < install_table_rows; ++row) {
        EXPECT_EQ(support::read_file(c + "/QN/" + member_name(row)), "A");
        EXPECT_FALSE(support::file_exists(c + "/QN/" + install_table[row]));
    }
}

}  // namespace
