// QN.BAT, QUINTREL.DAT and CONFIG.QN in the target directory: made fresh,
// kept, copied, read back, and the failures that end the program.
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/product_files.h"
#include "testing/machine_fixture.h"
#include "ui/message_box.h"

namespace {

// The tests run write_product_files against a target folder under temporary drive directories,
// then read the three files back and compare them byte for byte. The product_test fixture holds
// the host path of the target, and its helpers read and write through that path. Runs that finish
// normally go through run, and runs that end the program go through run_to_exit, which turns the
// exit exception into its code. The failure tests also script a screenshot of the open message box
// and compare it with one drawn directly by message_box. The live configuration record outlasts a
// single run of the stage, so some tests depend on what it holds beforehand.
const std::string standard_batch = dos_text(
    "ECHO OFF\nCLS\n:START\nQUINTREL\nIF ERRORLEVEL 2 GOTO START\nIF ERRORLEVEL 1 GOTO DONE\n"
    "CLS\nJUMP.BAT\nGOTO START\n:DONE\nCLS\nECHO Enter 'QN' for Menu.\n");
// Each of the 702 newlines becomes CR LF, so the file is 1404 bytes long.
const std::string empty_data_file = dos_text(std::string(702, '\n'));
// These fill offsets 1184 to 1198 of the configuration record, one byte per colour slot, counted
// from slot 0.
const std::uint8_t default_colours[15] = {1, 7, 0, 1, 15, 4, 7, 0, 1, 15, 1, 4, 4, 15, 8};

// Byte i is (7 * i + seed) mod 256, so seed 5 starts 5, 12, 19. As 7 is odd, all 256 values appear
// before the pattern repeats, and bytes that were shifted, cleared or overwritten show up in a
// comparison.
std::string pattern_bytes(std::size_t size, int seed)
{
    std::string bytes(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) & 0xFF);
    }
    return bytes;
}

class product_test : public machine_test {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the target path is built from c_dir.
        machine_test::SetUp();
        target_dir = c_dir + "/QN";
        support::write_file(target_dir + "/NOTES", "notes");
    }
    // The target F:\QN on a drive that takes only free_bytes more.
    void target_on_full_drive(long long free_bytes)
    {
        // The host path here and the DOS path given to set_target must name the same folder. Call
        // this before any write_in_target, which follows target_dir and would otherwise put the
        // file on drive C.
        target_dir = mount_full('F', free_bytes) + "/QN";
        support::write_file(target_dir + "/NOTES", "notes");
        set_target("F:\\QN");
    }
    void write_in_target(const char* name, const std::string& bytes)
    {
        support::write_file(target_dir + "/" + name, bytes);
    }
    std::string read_in_target(const char* name)
    {
        return support::read_file(target_dir + "/" + name);
    }
    bool target_has(const char* name)
    {
        return support::file_exists(target_dir + "/" + name);
    }

    // Runs the stage to an exit of the program; its code.
    int run_to_exit(const std::string& input)
    {
        // The input is queued before the stage starts, since the stage waits for a key in its
        // message box and nothing else would close it.
        script(input);
        try {
            write_product_files(&choices);
        } catch (const host::exit_request& request) {
            return request.code;
        }
        // A normal return is a failure in itself; the -1 also differs from the code 1 that the
        // callers expect.
        ADD_FAILURE() << "the stage returned";
        return -1;
    }

    // Host path of the target folder. A test that only calls set_target leaves this unchanged and
    // has to read its files by another path.
    std::string target_dir;
};

TEST_F(product_test, fresh_target_gets_all_three_files)
{
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QN.BAT"), standard_batch);
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), empty_data_file);
    EXPECT_EQ(empty_data_file.size(), 1404u);
    const std::string config = read_in_target("CONFIG.QN");
    ASSERT_EQ(config.size(), 1216u);
    EXPECT_EQ(config.substr(0, 2), "30");
    // The explicit length keeps the closing NUL in the comparison; a plain literal would stop
    // before it.
    EXPECT_EQ(config.substr(2, 6), std::string("C:\\QN\0", 6));
    EXPECT_EQ(config.substr(38, 13), std::string("QUINTREL.DAT\0", 13));
    EXPECT_EQ(config.substr(94, 17), std::string("Press any key...\0", 17));
    EXPECT_EQ(config.substr(1184, 15), std::string(reinterpret_cast<const char*>(default_colours), 15));
    // The two bytes are a little-endian number: 88 + 2 * 256 = 600.
    EXPECT_EQ(static_cast<std::uint8_t>(config[1199]), 88);
    EXPECT_EQ(static_cast<std::uint8_t>(config[1200]), 2);
}

TEST_F(product_test, data_file_is_copied_from_start_directory_or_dos_path)
{
    // The start directory (C:\ here) is searched before the PATH.
    support::write_file(c_dir + "/DATA/QUINTREL.DAT", "from the path\r\n");
    host::set_dos_path("C:\\DATA");
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), "from the path\r\n");

    support::write_file(c_dir + "/QUINTREL.DAT", "from the start directory\r\n");
    // An existing data file is kept, so without this removal the second run would leave the copy
    // from the PATH in place and never search again.
    std::remove((target_dir + "/QUINTREL.DAT").c_str());
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), "from the start directory\r\n");
}

// QN.BAT takes 154 bytes, the empty data file 1404 and CONFIG.QN 1216, together 2774 of the 3000
// free, while the source is 5000. The broken copy must give its space back, or the two files that
// follow would not fit.
TEST_F(product_test, failed_copy_of_a_found_data_file_gives_the_empty_one)
{
    // Room for QN.BAT, the empty data file and CONFIG.QN, not for the copy.
    target_on_full_drive(3000);
    support::write_file(c_dir + "/DATA/QUINTREL.DAT", std::string(5000, 'd'));
    host::set_dos_path("C:\\DATA");
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), empty_data_file);
    EXPECT_EQ(read_in_target("CONFIG.QN").size(), 1216u);
}

TEST_F(product_test, existing_data_file_is_kept)
{
    write_in_target("QUINTREL.DAT", "user data\r\n");
    support::write_file(c_dir + "/QUINTREL.DAT", "other\r\n");
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), "user data\r\n");
}

struct batch_case {
    const char* name;
    const char* text;
    // True when the old bytes must survive, false when the standard batch file must replace them.
    bool kept;
};
// In these cases a file is kept when its fourth line, or the last line of a shorter file, starts
// with QUINTREL in either case. A leading space is enough to lose the match.
const batch_case batches[] = {
    {"fourth_line_lower_case_with_more", "ECHO OFF\nCLS\n:START\nquintrel /m\nREM mine\n", true},
    {"short_file_ending_with_it", "ECHO OFF\nQuintrel\n", true},
    {"word_on_first_line_only", "QUINTREL\nA\nB\nC\n", false},
    {"short_file_not_ending_with_it", "QUINTREL\nECHO OFF\n", false},
    {"word_not_at_line_start", "A\nB\nC\n QUINTREL\n", false},
    {"empty_file", "", false},
};

class batch_test : public product_test, public ::testing::WithParamInterface<batch_case> {};

TEST_P(batch_test, existing_batch_file_is_kept_or_replaced)
{
    const std::string old_bytes = dos_text(GetParam().text);
    write_in_target("QN.BAT", old_bytes);
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QN.BAT"), GetParam().kept ? old_bytes : standard_batch);
}

INSTANTIATE_TEST_SUITE_P(files, batch_test, ::testing::ValuesIn(batches),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(product_test, configuration_with_tag_30_comes_back_as_read)
{
    // The pattern fills the whole record, so a field reset to its default on the way through would
    // be noticed.
    std::string old_bytes = pattern_bytes(1216, 5);
    old_bytes[0] = '3';
    old_bytes[1] = '0';
    write_in_target("CONFIG.QN", old_bytes);
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("CONFIG.QN"), old_bytes);

    // A longer file is cut to the record.
    write_in_target("CONFIG.QN", old_bytes + "tail");
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("CONFIG.QN"), old_bytes);
}

TEST_F(product_test, short_configuration_is_filled_from_the_live_record)
{
    // This file is 100 bytes long, so offsets 100 to 1215 must come from the record in memory.
    const std::string old_bytes = "30" + pattern_bytes(98, 3);
    write_in_target("CONFIG.QN", old_bytes);
    run([this] { write_product_files(&choices); });
    std::string expected = old_bytes + std::string(1216 - 100, '\0');
    // Of the live record only the colours are set here. The 600 at offset 1199 stays zero, because
    // tag 30 means no new record is built.
    expected.replace(1184, 15, reinterpret_cast<const char*>(default_colours), 15);
    EXPECT_EQ(read_in_target("CONFIG.QN"), expected);
}

TEST_F(product_test, other_tag_gets_new_record_over_its_bytes)
{
    const std::string old_bytes = "29" + pattern_bytes(1214, 11);
    write_in_target("CONFIG.QN", old_bytes);
    run([this] { write_product_files(&choices); });

    // The new record's fields, each with what it writes (strings with their
    // NUL only); every byte outside them keeps the old file's value.
    std::string expected = old_bytes;
    struct field {
        int offset;
        std::string bytes;
    };
    // Offsets with no entry here or in the two loops below must keep the old pattern. Strings
    // carry their NUL but no padding, so "C:\QN" changes offsets 2 to 7 and leaves 8 to 37 alone.
    const field fields[] = {
        {0, "30"},
        {2, std::string("C:\\QN\0", 6)},
        {38, std::string("QUINTREL.DAT\0", 13)},
        {51, std::string("\0~`\0", 4)},
        {94, std::string("Press any key...\0", 17)},
        {134, std::string("\0\0\1", 3)},
        {137, std::string("ORBITS\0", 7)},
        {150, std::string("QNE\0", 4)},
        {1184, std::string(reinterpret_cast<const char*>(default_colours), 15)},
        {1199, std::string("\x58\x02", 2)},
        {1211, std::string("\0\0\0\0\0", 5)},
    };
    for (const field& f : fields) {
        expected.replace(static_cast<std::size_t>(f.offset), f.bytes.size(), f.bytes);
    }
    // Ten empty strings, 40 bytes apart, from offset 163 to 523. Only the first byte of each is
    // cleared.
    for (int i = 0; i < 10; ++i) {
        expected[static_cast<std::size_t>(163 + 40 * i)] = 0;
    }
    // Nine more, 69 bytes apart, from 563 to 1115. The tables adjoin: 163 + 10 * 40 = 563, and 563
    // + 9 * 69 = 1184, where the colours begin.
    for (int i = 0; i < 9; ++i) {
        expected[static_cast<std::size_t>(563 + 69 * i)] = 0;
    }
    const std::string config = read_in_target("CONFIG.QN");
    ASSERT_EQ(config.size(), 1216u);
    EXPECT_EQ(config, expected);
    // Offsets 55 to 93 and 1201 to 1210 lie between the written fields, so they hold old bytes
    // throughout.
    EXPECT_EQ(config.substr(55, 39), old_bytes.substr(55, 39));
    EXPECT_EQ(config.substr(1201, 10), old_bytes.substr(1201, 10));
}

TEST_F(product_test, reinstall_keeps_data_and_configuration)
{
    run([this] { write_product_files(&choices); });
    write_in_target("QUINTREL.DAT", "menu entries\r\n");
    const std::string config = read_in_target("CONFIG.QN");
    // Clearing the live record forces the second run to take the configuration from disk; values
    // left by the first run could otherwise hide a file that was not read.
    std::memset(config_record, 0, sizeof config_record);
    set_default_colours();
    run([this] { write_product_files(&choices); });
    EXPECT_EQ(read_in_target("QUINTREL.DAT"), "menu entries\r\n");
    EXPECT_EQ(read_in_target("CONFIG.QN"), config);
    EXPECT_EQ(read_in_target("QN.BAT"), standard_batch);
}

TEST_F(product_test, root_target_takes_no_doubled_backslash)
{
    set_target("C:\\");
    run([this] { write_product_files(&choices); });
    // The files are read through c_dir, as target_dir still points at the QN folder.
    EXPECT_EQ(support::read_file(c_dir + "/QN.BAT"), standard_batch);
    EXPECT_EQ(support::read_file(c_dir + "/QUINTREL.DAT"), empty_data_file);
    EXPECT_EQ(support::read_file(c_dir + "/CONFIG.QN").substr(0, 5), std::string("30C:\\"));
}

// The box the stage showed, as a screenshot taken while it was open,
// against the box message_box draws for the expected text.
void expect_same_box(const screen_image& shown, const screen_image& expected)
{
    // An empty image means that no screenshot could be read; two such images must not pass as
    // equal.
    ASSERT_FALSE(shown.pixels.empty());
    ASSERT_FALSE(expected.pixels.empty());
    int differing = 0;
    for (int y = 130; y <= 200; ++y) {
        for (int x = 190; x <= 440; ++x) {
            // Differences are counted first, so a wrong box gives one failure rather than one for
            // each of the 17821 pixels.
            differing += shown.at(x, y) != expected.at(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

struct failure_case {
    const char* name;
    const char* message;
    const char* blocker;  // a directory standing where the file must go
};
// The entries stand in the order in which the stage writes the files. The rewrite suite picks
// entries 0 and 2 by index, so a new entry must not move them.
const failure_case failures[] = {
    {"batch_file", "Unable to create QN.BAT file.", "QN.BAT"},
    {"data_file", "Unable to create QUINTREL.DAT", "QUINTREL.DAT"},
    {"configuration_file", "Unable to create CONFIG.QN", "CONFIG.QN"},
};

class failure_test : public product_test, public ::testing::WithParamInterface<failure_case> {
protected:
    screen_image box_for(const char* text)
    {
        const std::string shot = support::make_temp_dir("box") + "/expected.png";
        // The script must be in place before message_box is called: it takes the picture while the
        // box is open, then presses Enter so that the call returns.
        script("wait 300\nshot " + shot + "\nkey {Enter}\n");
        message_box(text);
        return read_shot(shot);
    }
    void expect_failure(const std::string& console)
    {
        const std::string shot = support::make_temp_dir("box") + "/shown.png";
        EXPECT_EQ(run_to_exit("wait 300\nshot " + shot + "\nkey {Enter}\n"), 1);
        // The console text is taken before box_for opens a second box, so it belongs to the stage
        // alone.
        EXPECT_EQ(host::take_console(), console);
        const screen_image shown = read_shot(shot);
        expect_same_box(shown, box_for(GetParam().message));
    }
};

TEST_P(failure_test, file_that_cannot_be_created_ends_with_code_1)
{
    // Writing X below the blocker's name makes that name a directory, so no file can be created
    // there.
    support::write_file(target_dir + "/" + GetParam().blocker + "/X", "");
    mark_installed();
    expect_failure("To use Quintrel, type 'QN' at any DOS prompt.\n\n");
}

TEST_P(failure_test, full_drive_ends_with_code_1_and_leaves_no_short_file)
{
    // Each file before the one that fails is already in place.
    const std::string name = GetParam().blocker;
    // Even the smallest file, QN.BAT with 154 bytes, does not fit in 100.
    target_on_full_drive(100);
    // The files put in place here are ones the stage keeps, so the file under test is the first it
    // has to write.
    if (name != "QN.BAT") {
        write_in_target("QN.BAT", standard_batch);
    }
    if (name == "CONFIG.QN") {
        write_in_target("QUINTREL.DAT", empty_data_file);
    }
    mark_installed();
    // This flag adds the AUTOEXEC.BAT lines to the closing text, which the test above expects
    // without them.
    autoexec_changed = 1;
    expect_failure(
        "To use Quintrel, type 'QN' at any DOS prompt.\n\n"
        "Changes have been made to the AUTOEXEC.BAT file.\n"
        "Re-boot your system now to allow changes to take effect.\n\n");
    EXPECT_FALSE(target_has(GetParam().blocker));
}

INSTANTIATE_TEST_SUITE_P(files, failure_test, ::testing::ValuesIn(failures),
                         [](const auto& test) { return std::string(test.param.name); });

// A file that is rewritten but cannot be written whole is kept as it was:
// an old QN.BAT that must be replaced, and CONFIG.QN, which always is (an
// existing QUINTREL.DAT is never written).
class rewrite_failure_test : public failure_test {};

TEST_P(rewrite_failure_test, full_drive_keeps_an_old_file_as_it_was)
{
    const std::string name = GetParam().blocker;
    // The old file's bytes are free again once its replacement is opened, as
    // when DOS cut it short: what is left plus the old file must not hold the
    // new one.
    target_on_full_drive(20);
    // Its 34 bytes plus the 20 free make 54, short of the 154 needed. It has no line starting with
    // QUINTREL, so the stage must try to replace it.
    const std::string old_batch = dos_text("@ECHO OFF\nREM an old batch file\n");
    // Its 502 bytes plus the 20 free make 522, short of the 1216 needed.
    const std::string old_configuration = "29" + pattern_bytes(500, 5);
    write_in_target("QN.BAT", name == "QN.BAT" ? old_batch : standard_batch);
    write_in_target("QUINTREL.DAT", empty_data_file);
    write_in_target("CONFIG.QN", old_configuration);
    mark_installed();
    expect_failure("To use Quintrel, type 'QN' at any DOS prompt.\n\n");
    EXPECT_EQ(read_in_target("QN.BAT"), name == "QN.BAT" ? old_batch : standard_batch);
    // A plain truth check keeps the binary contents out of the failure message.
    EXPECT_TRUE(read_in_target("CONFIG.QN") == old_configuration) << "CONFIG.QN changed";
}

INSTANTIATE_TEST_SUITE_P(files, rewrite_failure_test, ::testing::Values(failures[0], failures[2]),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(product_test, loaded_configuration_colours_the_later_message_box)
{
    std::string old_bytes = "30" + std::string(1214, '\0');
    // Only slots 5, 6, 7 and 11 differ from the defaults (4, 7, 0 and 4 there), so these colours
    // in the box prove that the file was loaded before the failure.
    const std::uint8_t colours[15] = {1, 7, 0, 1, 15, 14, 2, 5, 1, 15, 1, 13, 4, 15, 8};
    old_bytes.replace(1184, 15, reinterpret_cast<const char*>(colours), 15);
    // Both files are of the kind that is kept, which leaves CONFIG.QN as the only one that can
    // fail.
    write_in_target("QN.BAT", standard_batch);
    write_in_target("QUINTREL.DAT", empty_data_file);
    // Readable, but read-only: it cannot be written again.
    write_in_target("CONFIG.QN", old_bytes);
    ::chmod((target_dir + "/CONFIG.QN").c_str(), 0444);
    const std::string shot = support::make_temp_dir("box") + "/shown.png";
    EXPECT_EQ(run_to_exit("wait 300\nshot " + shot + "\nkey {Enter}\n"), 1);
    const screen_image shown = read_shot(shot);
    ASSERT_FALSE(shown.pixels.empty());
    EXPECT_EQ(shown.at(191, 160), 14);                                // the band, slot 5
    EXPECT_EQ(shown.at(200, 140), 2);                                 // the face, slot 6
    EXPECT_NE(colour_span(shown, 5, 194, 140, 436, 160).first, -1);   // the text, slot 7
    EXPECT_NE(colour_span(shown, 13, 300, 170, 330, 185).first, -1);  // "Ok", slot 11
}

}  // namespace
