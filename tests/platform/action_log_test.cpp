// The install log's lines: the time first, fields as given, values quoted
// where a reader splitting on blanks and '=' would go wrong, every line out
// as soon as it ends, and nothing at all without a log.
#include <string>

#include "platform/action_log.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Drives the log through host::open_log and the action_log calls, then reads the file back and
// compares its text. SetUp resets the machine, so stamps start at t=0.000, and picks a path in a
// temp folder without opening it; a test that wants a log opens it itself. Opening writes the
// start line, and after that a line is built from begin, its fields and end. after_start drops the
// start line, so expectations hold only what the test logged.
class ActionLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        path = support::make_temp_dir("action-log") + "/run.log";
    }
    // The log's lines after the start line.
    std::string after_start()
    {
        // The cut falls after the first line end, so the version need not be known here. Text
        // without a line end comes back whole, since npos + 1 wraps to 0.
        const std::string text = support::read_file(path);
        return text.substr(text.find('\n') + 1);
    }
    std::string path;
};

TEST_F(ActionLog, starts_with_the_version_and_writes_each_line_as_it_ends)
{
    std::string error;
    ASSERT_TRUE(host::open_log(path, &error)) << error;
    EXPECT_EQ(action_log::enabled(), 1);
    EXPECT_EQ(support::read_file(path).rfind("t=0.000 stage=start version=", 0), 0u);
    dos::delay(12345);
    action_log::begin("copy");
    action_log::text("from", "A:\\NOTES");
    action_log::number("size", 9871);
    EXPECT_EQ(after_start(), "") << "a line goes out only once it ends";
    action_log::end();
    EXPECT_EQ(after_start(), "t=12.345 stage=copy from=A:\\NOTES size=9871\n");
}

TEST_F(ActionLog, quotes_values_that_would_split_and_doubles_quotes_inside)
{
    std::string error;
    ASSERT_TRUE(host::open_log(path, &error)) << error;
    // A control character or DEL becomes '?', which alone brings no quotes: "bell\a" gives bell?.
    // A tab is replaced too but still counts as a blank, so that value is quoted. Null and empty
    // are both written as a pair of quotes.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"C:\\QN", "C:\\QN"},
        {"path c:\\dos", "\"path c:\\dos\""},
        {"", "\"\""},
        {nullptr, "\"\""},
        {"SET A=B", "\"SET A=B\""},
        {"A=B", "\"A=B\""},
        {"=", "\"=\""},
        {"del\x7F", "del?"},
        {"\x7F=", "\"?=\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab?here\""},
        {"bell\a", "bell?"},
    };
    std::string expected;
    for (const auto& c : cases) {
        action_log::begin("autoexec");
        action_log::text("old-path", c.value);
        action_log::end();
        expected += std::string("t=0.000 stage=autoexec old-path=") + c.written + "\n";
    }
    action_log::begin("extract");
    action_log::hex16("crc", 0x5D9);
    action_log::begin("exit");  // ends the line before
    action_log::end();
    expected += "t=0.000 stage=extract crc=05D9\nt=0.000 stage=exit\n";
    EXPECT_EQ(after_start(), expected);
}

TEST_F(ActionLog, adds_to_the_end_of_a_file_that_is_there)
{
    support::write_file(path, "an earlier run\n");
    std::string error;
    ASSERT_TRUE(host::open_log(path, &error)) << error;
    EXPECT_EQ(support::read_file(path).rfind("an earlier run\nt=0.000 stage=start ", 0), 0u);
}

TEST_F(ActionLog, without_a_log_nothing_is_written_anywhere)
{
    EXPECT_EQ(action_log::enabled(), 0);
    action_log::begin("copy");
    action_log::text("from", "A:\\NOTES");
    action_log::end();
    EXPECT_FALSE(support::file_exists(path));
}

TEST_F(ActionLog, a_folder_that_cannot_hold_it_is_refused_with_the_reason)
{
    std::string error;
    // Nothing has created path, so no folder exists beneath it to hold the file.
    EXPECT_FALSE(host::open_log(path + "/no/such/folder.log", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(action_log::enabled(), 0);
}

}  // namespace
