// The rewrite of AUTOEXEC.BAT, file to file through the DOS binary streams,
// checked byte for byte on disk, with the rewrite's word on whether anything
// changed; and the PATH line edit on its own.
#include <ostream>
#include <string>

#include "install/autoexec_rewrite.h"
#include "platform/dos.h"
#include "testing/machine_fixture.h"

namespace {

// A literal's bytes, NUL bytes inside it included.
template <std::size_t n>
std::string text_bytes(const char (&literal)[n])
{
    // n counts the literal's closing NUL, which is left out. Giving the length matters: built from
    // the pointer alone, the string would end at the first NUL inside.
    return std::string(literal, n - 1);
}

// One row of either table. The name also becomes part of the test's name, so it must be unique
// within its table and hold only letters, digits and underscores.
struct rewrite_case {
    const char* name;
    std::string before;  // text with "\n" as CR LF, or bytes
    std::string after;
};
// A failing case is named by its name, not by its bytes.
void PrintTo(const rewrite_case& c, std::ostream* out)
{
    *out << c.name;
}

// Ten entries of 8 characters and 24 of 9 make 296, so the PATH line built from them is longer
// than 254 characters. The tables below copy this string while they are initialised, so it must
// stay above them.
const std::string long_dirs = [] {
    std::string dirs;
    for (int i = 0; dirs.size() < 290; ++i) {
        dirs += "C:\\DIR" + std::to_string(i) + ";";
    }
    return dirs;
}();
// A line that, read in 254-character pieces, would have a piece begin "PATH".
const std::string long_remark = "REM " + std::string(250, 'x') + "PATH C:\\X " + std::string(300, 'y');

// The expected texts follow these rules: a PATH line without the target gets it in front and comes
// out in capitals, while one that holds it as a whole directory keeps its case. Without any PATH
// line one is added, ahead of a last line that starts QN. Empty lines go, and QN.BAT is added,
// with no line end, unless the last line already starts QN.
const rewrite_case rewrite_cases[] = {
    {"target_put_in_front", "PATH C:\\DOS\nWIN\n", "PATH C:\\QN;C:\\DOS\nWIN\nQN.BAT"},
    {"held_before_semicolon", "PATH C:\\QN;C:\\DOS\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"held_in_lower_case", "path c:\\qn;c:\\dos\n", "path c:\\qn;c:\\dos\nQN.BAT"},
    {"held_before_line_end", "PATH C:\\DOS;C:\\QN\n", "PATH C:\\DOS;C:\\QN\nQN.BAT"},
    {"held_at_end_of_text", "PATH C:\\DOS;c:\\Qn", "PATH C:\\DOS;c:\\Qn\nQN.BAT"},
    {"lower_case_word", "path c:\\dos\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"equals_sign", "PATH=C:\\DOS\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"blanks_and_equals", "PATH = C:\\DOS\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"no_separator", "PATHC:\\DOS\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"subdirectory_does_not_count", "PATH C:\\QN\\BIN\n", "PATH C:\\QN;C:\\QN\\BIN\nQN.BAT"},
    {"longer_name_does_not_count", "PATH C:\\QNX;C:\\DOS\n", "PATH C:\\QN;C:\\QNX;C:\\DOS\nQN.BAT"},
    {"later_occurrence_counts", "PATH C:\\QNX;C:\\QN\n", "PATH C:\\QNX;C:\\QN\nQN.BAT"},
    {"bare_path", "PATH\n", "PATH C:\\QN;\nQN.BAT"},
    {"bare_path_without_line_end", "PATH", "PATH C:\\QN;\nQN.BAT"},
    {"set_path_only", "SET PATH=C:\\DOS\n", "SET PATH=C:\\DOS\nPATH C:\\QN\nQN.BAT"},
    {"mixed_case_word_is_no_path_line", "Path C:\\DOS\n", "Path C:\\DOS\nPATH C:\\QN\nQN.BAT"},
    {"every_path_line", "PATH C:\\DOS\nECHO x\npath c:\\util\n",
     "PATH C:\\QN;C:\\DOS\nECHO x\nPATH C:\\QN;C:\\UTIL\nQN.BAT"},
    {"only_an_empty_line_to_drop", "PATH C:\\QN\n\nQN.BAT", "PATH C:\\QN\nQN.BAT"},
    {"empty_lines_dropped", "\n\nECHO A\n\n\nPATH C:\\DOS\n\n", "ECHO A\nPATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"last_line_qn", "PATH C:\\DOS\nqn\n", "PATH C:\\QN;C:\\DOS\nqn\n"},
    {"last_line_qn_with_option", "PATH C:\\DOS\nQN /X\n", "PATH C:\\QN;C:\\DOS\nQN /X\n"},
    {"last_line_qn_without_line_end", "PATH C:\\DOS\nQN", "PATH C:\\QN;C:\\DOS\nQN"},
    {"last_line_qn_bat", "PATH C:\\DOS\nqn.bat\n", "PATH C:\\QN;C:\\DOS\nqn.bat\n"},
    {"last_line_call_does_not_count", "PATH C:\\DOS\nCALL QN.BAT\n", "PATH C:\\QN;C:\\DOS\nCALL QN.BAT\nQN.BAT"},
    {"qn_followed_by_more_does_not_count", "PATH C:\\DOS\nQNX\n", "PATH C:\\QN;C:\\DOS\nQNX\nQN.BAT"},
    {"qn_line_then_empty_lines", "PATH C:\\DOS\nQN.BAT\n\n\n", "PATH C:\\QN;C:\\DOS\nQN.BAT\n"},
    {"last_line_without_line_end", "PATH C:\\DOS\nWIN", "PATH C:\\QN;C:\\DOS\nWIN\nQN.BAT"},
    {"no_path_last_line_without_line_end", "ECHO A", "ECHO A\nPATH C:\\QN\nQN.BAT"},
    {"no_path_before_last_qn_line", "ECHO A\nQN.BAT\n", "ECHO A\nPATH C:\\QN\nQN.BAT\n"},
    {"no_path_before_last_qn_without_line_end", "ECHO A\nqn", "ECHO A\nPATH C:\\QN\nqn"},
    {"empty_file", "", "PATH C:\\QN\nQN.BAT"},
    {"only_empty_lines", "\n\n", "PATH C:\\QN\nQN.BAT"},
    {"text_ends_at_ctrl_z",
     "PATH C:\\DOS\n\x1a"
     "ECHO kept\n",
     "PATH C:\\QN;C:\\DOS\nQN.BAT\x1a"
     "ECHO kept\n"},
    {"long_path_line", "PATH " + long_dirs + "\nWIN\n", "PATH C:\\QN;" + long_dirs + "\nWIN\nQN.BAT"},
    {"long_line_kept_whole", long_remark + "\nPATH C:\\DOS\n", long_remark + "\nPATH C:\\QN;C:\\DOS\nQN.BAT"},
};

// Files whose bytes matter beyond "\n" as CR LF: other line ends, what
// follows a Ctrl-Z, files the rewrite leaves as they are.
const std::string limit_remark = "REM " + std::string(autoexec_line_limit - 4, 'x');
// These bytes reach the disk as written. Existing line ends stay, and one that has to be added is
// CR LF, even in a file that otherwise uses lone CRs. The limit counts a line's characters without
// its end: in path_line_edited_to_the_limit, 5 + (limit - 11) characters grow by the 6 of "C:\QN;"
// to exactly the limit.
const rewrite_case byte_cases[] = {
    {"cr_only", "@ECHO OFF\rPATH C:\\DOS\rSET A=1\r", "@ECHO OFF\rPATH C:\\QN;C:\\DOS\rSET A=1\rQN.BAT"},
    {"lf_only", "PATH C:\\DOS\nWIN\n", "PATH C:\\QN;C:\\DOS\nWIN\nQN.BAT"},
    {"mixed_line_ends", "@ECHO OFF\r\nPATH C:\\DOS\nSET A=1\rWIN",
     "@ECHO OFF\r\nPATH C:\\QN;C:\\DOS\nSET A=1\rWIN\r\nQN.BAT"},
    {"empty_lines_of_every_kind_dropped", "ECHO A\r\r\rPATH C:\\DOS\r\r\n\n\r\n",
     "ECHO A\rPATH C:\\QN;C:\\DOS\rQN.BAT"},
    {"cr_before_cr_lf", "A\r\r\nB\r\n", "A\rB\r\nPATH C:\\QN\r\nQN.BAT"},
    {"path_before_cr_only_qn_line", "ECHO A\rQN\r", "ECHO A\rPATH C:\\QN\r\nQN\r"},
    {"held_before_lone_cr", "PATH C:\\DOS;C:\\QN\rQN.BAT", "PATH C:\\DOS;C:\\QN\rQN.BAT"},
    {"edited_line_keeps_lone_cr", "path c:\\dos\rqn\r", "PATH C:\\QN;C:\\DOS\rqn\r"},
    {"blanks_and_tabs_kept", "ECHO  a \t\r\nPATH C:\\QN\r\nQN.BAT", "ECHO  a \t\r\nPATH C:\\QN\r\nQN.BAT"},
    {"ctrl_z_tail_after_added_lines",
     "PATH C:\\DOS\r\n\x1a"
     "ECHO tail\r\n\x1a",
     "PATH C:\\QN;C:\\DOS\r\nQN.BAT\x1a"
     "ECHO tail\r\n\x1a"},
    {"ctrl_z_ends_a_line", "ECHO A\x1a junk", "ECHO A\r\nPATH C:\\QN\r\nQN.BAT\x1a junk"},
    {"ctrl_z_ends_a_path_line", "PATH C:\\DOS\x1a", "PATH C:\\QN;C:\\DOS\r\nQN.BAT\x1a"},
    {"only_ctrl_z", "\x1a", "PATH C:\\QN\r\nQN.BAT\x1a"},
    {"ctrl_z_after_cr", "QN.BAT\r\x1a\r\n", "PATH C:\\QN\r\nQN.BAT\r\x1a\r\n"},
    {"unchanged_with_tail", text_bytes("PATH C:\\QN;C:\\DOS\r\nQN.BAT\r\n\x1a\x1a\0tail"),
     text_bytes("PATH C:\\QN;C:\\DOS\r\nQN.BAT\r\n\x1a\x1a\0tail")},
    {"unchanged_cr_only", "PATH C:\\QN\rQN\r", "PATH C:\\QN\rQN\r"},
    {"unchanged_without_last_line_end", "path c:\\qn;c:\\dos\nqn", "path c:\\qn;c:\\dos\nqn"},
    {"line_at_the_limit", limit_remark + "\r\nPATH C:\\QN\r\nQN.BAT", limit_remark + "\r\nPATH C:\\QN\r\nQN.BAT"},
    {"line_at_the_limit_with_lone_cr", limit_remark + "\rPATH C:\\DOS\r",
     limit_remark + "\rPATH C:\\QN;C:\\DOS\rQN.BAT"},
    {"path_line_edited_to_the_limit", "PATH " + std::string(autoexec_line_limit - 11, 'D') + "\r\n",
     "PATH C:\\QN;" + std::string(autoexec_line_limit - 11, 'D') + "\r\nQN.BAT"},
};

class rewrite_test : public machine_test {
protected:
    // Rewrites C:\IN.BAT into C:\OUT.TMP; the result of the rewrite, with
    // the changed flag it gave in changed.
    std::int16_t rewrite(const std::string& before_bytes)
    {
        support::write_file(in_c("IN.BAT"), before_bytes);
        // Both streams are binary, because a DOS text stream would translate CR LF and end the
        // input at Ctrl-Z, the very bytes the cases are about.
        dos::FILE* input = dos::fopen("C:\\IN.BAT", "rb");
        dos::FILE* output = dos::fopen("C:\\OUT.TMP", "wb");
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_NE(input, nullptr);
        EXPECT_NE(output, nullptr);
        // Neither 0 nor 1, so a rewrite that forgets to set the flag fails the checks on it.
        changed = -1;
        std::int16_t result = rewrite_autoexec(input, output, choices.target_path, &changed);
        dos::fclose(input);
        // Closing writes out what the stream still buffers, so a late write error shows here, and
        // OUT.TMP may be read only afterwards.
        EXPECT_EQ(dos::fclose(output), 0);
        return result;
    }
    // Rewrites before and checks the output bytes, and that the rewrite
    // calls it changed exactly when they differ from the input.
    void expect_rewritten(const std::string& before, const std::string& after)
    {
        // A failure here leaves only this helper, not the test that called it.
        ASSERT_EQ(rewrite(before), rewrite_ok);
        EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), after);
        EXPECT_EQ(changed, before == after ? 0 : 1);
    }
    std::int16_t changed = -1;
};

// A class of its own for each table, because an instantiation runs every TEST_P of its class: with
// a shared one, both tables would go through both tests.
class text_case_test : public rewrite_test, public ::testing::WithParamInterface<rewrite_case> {};

TEST_P(text_case_test, gives_the_expected_file)
{
    // Input and expectation are converted alike, so bare_path goes in as the 6 bytes of PATH, CR
    // and LF.
    expect_rewritten(dos_text(GetParam().before), dos_text(GetParam().after));
}

// Yields names such as cases/text_case_test.gives_the_expected_file/bare_path.
INSTANTIATE_TEST_SUITE_P(cases, text_case_test, ::testing::ValuesIn(rewrite_cases),
                         [](const auto& test) { return std::string(test.param.name); });

class byte_case_test : public rewrite_test, public ::testing::WithParamInterface<rewrite_case> {};

TEST_P(byte_case_test, gives_the_expected_bytes)
{
    // No dos_text here: it would turn the single line feeds of lf_only into CR LF.
    expect_rewritten(GetParam().before, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(cases, byte_case_test, ::testing::ValuesIn(byte_cases),
                         [](const auto& test) { return std::string(test.param.name); });

class rewrite_limits_test : public rewrite_test {};

TEST_F(rewrite_limits_test, a_second_rewrite_changes_nothing)
{
    // Each text lacks the target or the QN line, so the first rewrite must report a change. The
    // last literal is split because a hex escape takes in all hex digits behind it, and C is one.
    for (const char* before : {"PATH C:\\DOS\nWIN\n", "SET X=1\nQN\n", "ECHO A", "",
                               "A\rB\n\x1a"
                               "C\r\n"}) {
        ASSERT_EQ(rewrite(dos_text(before)), rewrite_ok);
        EXPECT_EQ(changed, 1) << before;
        // Copied now, since the second rewrite replaces OUT.TMP.
        const std::string once = support::read_file(host::host_path("C:\\OUT.TMP"));
        // Passed on without dos_text, as these are already the bytes from disk.
        ASSERT_EQ(rewrite(once), rewrite_ok);
        EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), once) << before;
        EXPECT_EQ(changed, 0) << before;
    }
}

// The limit is tested on a line as read and on a line after its edit. In the second check 5 +
// (limit - 10) characters fit, but the 6 of "C:\QN;" bring them to limit + 1.
TEST_F(rewrite_limits_test, a_line_beyond_the_buffer_fails_the_rewrite)
{
    // One character beyond the limit, whatever ends the line.
    for (const char* line_end : {"\r\n", "\n", "\r", ""}) {
        // "REM " and limit - 3 more characters make limit + 1. The empty line end covers a line
        // closed by the end of the file.
        EXPECT_EQ(rewrite("ECHO A\r\nREM " + std::string(autoexec_line_limit - 3, 'x') + line_end),
                  rewrite_line_too_long);
    }
    // A PATH line that fits as read but not once the target is put in front.
    EXPECT_EQ(rewrite(dos_text("PATH " + std::string(autoexec_line_limit - 10, 'D') + "\n")), rewrite_line_too_long);
}

TEST_F(rewrite_limits_test, nul_bytes_pass_through_other_lines_but_fail_a_path_line)
{
    // text_bytes carries the NUL into dos_text; a bare literal would be cut behind the a.
    const std::string remark = dos_text(text_bytes("REM a\0b\nPATH C:\\DOS\n"));
    ASSERT_EQ(rewrite(remark), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")),
              dos_text(text_bytes("REM a\0b\nPATH C:\\QN;C:\\DOS\nQN.BAT")));
    // A NUL in a PATH line has a result of its own, distinct from that of a line too long.
    EXPECT_EQ(rewrite(dos_text(text_bytes("PATH C:\\DOS\0X\n"))), rewrite_binary_path);
}

TEST_F(rewrite_limits_test, a_target_of_a_drive_root_is_matched_whole)
{
    set_target("D:\\");
    ASSERT_EQ(rewrite(dos_text("PATH C:\\DOS;D:\\\nPATH D:\\UTIL\n")), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")),
              dos_text("PATH C:\\DOS;D:\\\nPATH D:\\;D:\\UTIL\nQN.BAT"));
}

TEST_F(rewrite_limits_test, the_search_goes_on_behind_an_occurrence_that_does_not_count)
{
    // C:\C stands at 0, followed by ':'; behind it no C:\C is left, although
    // one overlapping the first ends in ';'.
    set_target("C:\\C");
    // The match at offset 0 is refused for the colon behind it, and the search resumes at offset
    // 4. The overlapping match at offset 3 is therefore passed over, and the target is added.
    ASSERT_EQ(rewrite(dos_text("PATH C:\\C:\\C;X\n")), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), dos_text("PATH C:\\C;C:\\C:\\C;X\nQN.BAT"));
}

// Calls edit_path_line directly, so no machine fixture is needed. It returns 0 for an edited line
// and 1 when the result does not fit.
TEST(path_line, edits_in_place_within_capacity)
{
    const char target_path[] = "C:\\QN";
    char line[32] = "path = c:\\dos\n";
    ASSERT_EQ(edit_path_line(line, sizeof line, target_path), 0);
    EXPECT_STREQ(line, "PATH C:\\QN;C:\\DOS\n");

    // 18 characters and the NUL need 19 bytes.
    char tight[19] = "PATH C:\\DOS";
    // The 11 characters grow by 6 for the target and by 1 for the line end, which the edit adds
    // when it is missing.
    ASSERT_EQ(edit_path_line(tight, sizeof tight, target_path), 0);
    EXPECT_STREQ(tight, "PATH C:\\QN;C:\\DOS\n");
    char short_of_one[18] = "PATH C:\\DOS";
    EXPECT_EQ(edit_path_line(short_of_one, sizeof short_of_one, target_path), 1);
    // A refused edit must leave the line as it was, not half shifted.
    EXPECT_STREQ(short_of_one, "PATH C:\\DOS");
}

}  // namespace
