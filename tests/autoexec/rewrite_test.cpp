// The rewrite of AUTOEXEC.BAT, file to file through the DOS text streams,
// checked byte for byte on disk; and the PATH line edit on its own.
#include <string>

#include "autoexec/machine_fixture.h"
#include "install/autoexec.h"
#include "platform/dos.h"

namespace {

// A literal's bytes, NUL bytes inside it included.
template <std::size_t n>
std::string text_bytes(const char (&literal)[n])
{
    return std::string(literal, n - 1);
}

struct rewrite_case {
    const char* name;
    std::string before;  // text; written with CR LF line ends
    std::string after;
};

const std::string long_dirs = [] {
    std::string dirs;
    for (int i = 0; dirs.size() < 290; ++i) {
        dirs += "C:\\DIR" + std::to_string(i) + ";";
    }
    return dirs;
}();
// A line that, read in 254-character pieces, would have a piece begin "PATH".
const std::string long_remark = "REM " + std::string(250, 'x') + "PATH C:\\X " + std::string(300, 'y');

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
    {"text_ends_at_ctrl_z", "PATH C:\\DOS\n\x1a" "ECHO gone\n", "PATH C:\\QN;C:\\DOS\nQN.BAT"},
    {"long_path_line", "PATH " + long_dirs + "\nWIN\n", "PATH C:\\QN;" + long_dirs + "\nWIN\nQN.BAT"},
    {"long_line_kept_whole", long_remark + "\nPATH C:\\DOS\n", long_remark + "\nPATH C:\\QN;C:\\DOS\nQN.BAT"},
};

class rewrite_test : public machine_test, public ::testing::WithParamInterface<rewrite_case> {
protected:
    // Rewrites C:\IN.BAT into C:\OUT.TMP; the result of the rewrite.
    std::int16_t rewrite(const std::string& before_bytes)
    {
        support::write_file(in_c("IN.BAT"), before_bytes);
        dos::FILE* input = dos::fopen("C:\\IN.BAT", "r");
        dos::FILE* output = dos::fopen("C:\\OUT.TMP", "w");
        EXPECT_NE(input, nullptr);
        EXPECT_NE(output, nullptr);
        std::int16_t result = rewrite_autoexec(input, output);
        dos::fclose(input);
        EXPECT_EQ(dos::fclose(output), 0);
        return result;
    }
};

TEST_P(rewrite_test, gives_the_expected_file)
{
    const rewrite_case& c = GetParam();
    ASSERT_EQ(rewrite(dos_text(c.before)), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), dos_text(c.after));
}

INSTANTIATE_TEST_SUITE_P(cases, rewrite_test, ::testing::ValuesIn(rewrite_cases),
                         [](const auto& test) { return std::string(test.param.name); });

class rewrite_limits_test : public rewrite_test {};

TEST_F(rewrite_limits_test, a_second_rewrite_changes_nothing)
{
    for (const char* before : {"PATH C:\\DOS\nWIN\n", "SET X=1\nQN\n", "ECHO A", ""}) {
        ASSERT_EQ(rewrite(dos_text(before)), rewrite_ok);
        const std::string once = support::read_file(host::host_path("C:\\OUT.TMP"));
        ASSERT_EQ(rewrite(once), rewrite_ok);
        EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), once) << before;
    }
}

TEST_F(rewrite_limits_test, a_line_beyond_the_buffer_fails_the_rewrite)
{
    EXPECT_EQ(rewrite(dos_text("ECHO A\nREM " + std::string(autoexec_line_size, 'x') + "\n")), rewrite_line_too_long);
    // A PATH line that fits as read but not once the target is put in front.
    EXPECT_EQ(rewrite(dos_text("PATH " + std::string(autoexec_line_size - 8, 'D') + "\n")), rewrite_line_too_long);
}

TEST_F(rewrite_limits_test, nul_bytes_pass_through_other_lines_but_fail_a_path_line)
{
    const std::string remark = dos_text(text_bytes("REM a\0b\nPATH C:\\DOS\n"));
    ASSERT_EQ(rewrite(remark), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")),
              dos_text(text_bytes("REM a\0b\nPATH C:\\QN;C:\\DOS\nQN.BAT")));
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
    ASSERT_EQ(rewrite(dos_text("PATH C:\\C:\\C;X\n")), rewrite_ok);
    EXPECT_EQ(support::read_file(host::host_path("C:\\OUT.TMP")), dos_text("PATH C:\\C;C:\\C:\\C;X\nQN.BAT"));
}

TEST(path_line, edits_in_place_within_capacity)
{
    std::snprintf(target_path, sizeof target_path, "%s", "C:\\QN");
    char line[32] = "path = c:\\dos\n";
    ASSERT_EQ(edit_path_line(line, sizeof line), 0);
    EXPECT_STREQ(line, "PATH C:\\QN;C:\\DOS\n");

    // 18 characters and the NUL need 19 bytes.
    char tight[19] = "PATH C:\\DOS";
    ASSERT_EQ(edit_path_line(tight, sizeof tight), 0);
    EXPECT_STREQ(tight, "PATH C:\\QN;C:\\DOS\n");
    char short_of_one[18] = "PATH C:\\DOS";
    EXPECT_EQ(edit_path_line(short_of_one, sizeof short_of_one), 1);
    EXPECT_STREQ(short_of_one, "PATH C:\\DOS");
}

}  // namespace
