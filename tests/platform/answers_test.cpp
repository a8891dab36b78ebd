// Answers given up front: the lines of an answers file whatever their line
// ends, the characters a path answer may hold, and the moment each answered
// screen stays in view.
#include <string>

#include "platform/answers.h"
#include "platform/host.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

class Answers : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
    }
    void TearDown() override
    {
        support::reset_machine();
    }
};

// A file written on DOS or Windows reads as one written here.
TEST_F(Answers, FileLinesEndInLfOrCrLf)
{
    const char* const files[] = {
        "# saved\ntarget C:\\QN\nsource A:\\\nautoexec yes\nboot-drive d:\n",
        "# saved\r\ntarget C:\\QN\r\nsource A:\\\r\nautoexec yes\r\nboot-drive d:\r\n",
        "# saved\r\n\r\ntarget C:\\QN\r\nsource A:\\\nautoexec yes\r\nboot-drive d:",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        support::reset_machine();
        std::string error;
        ASSERT_TRUE(host::read_answers(text, &error)) << error;
        EXPECT_STREQ(answers::take("target"), "C:\\QN");
        EXPECT_STREQ(answers::take("source"), "A:\\");
        EXPECT_STREQ(answers::take("autoexec"), "yes");
        EXPECT_STREQ(answers::take("boot-drive"), "D");
    }
}

// A path answer holds what could be typed into the field: printable ASCII,
// blanks and '~' included, no control character, no DEL, nothing above.
TEST_F(Answers, PathAnswersHoldOnlyWhatCanBeTyped)
{
    const struct {
        std::string value;
        bool taken;
    } cases[] = {
        {"C:\\QN", true},    {"C:\\Q N", true},     {"C:\\QN~1", true},    {"C:\\QN\x7F", false}, {"C:\\\x7FQN", false},
        {"C:\\QN\t", false}, {"C:\\QN\x1B", false}, {"C:\\QN\x80", false}, {"C:\\QN\xFF", false},
    };
    for (const auto& c : cases) {
        for (const char* question : {"target", "source"}) {
            SCOPED_TRACE(std::string(question) + " " + c.value);
            support::reset_machine();
            std::string error;
            EXPECT_EQ(host::set_answer(question, c.value, &error), c.taken) << error;
            if (!c.taken) {
                EXPECT_EQ(error, "holds a character that cannot be typed");
                error.clear();
                EXPECT_FALSE(host::read_answers(std::string(question) + " " + c.value + "\n", &error));
                EXPECT_EQ(error, "line 1: " + std::string(question) + ": holds a character that cannot be typed");
            }
        }
    }
}

// Each answered screen stays up for half a second before its answer goes
// in; a run nobody answered does not pause at all.
TEST_F(Answers, EachAnsweredScreenStaysHalfASecond)
{
    const std::uint64_t before = host::now_ms();
    answers::pause();
    EXPECT_EQ(host::now_ms() - before, 0u);
    std::string error;
    ASSERT_TRUE(host::set_answer("autoexec", "no", &error)) << error;
    for (int screen = 1; screen <= 3; ++screen) {
        answers::pause();
        EXPECT_EQ(host::now_ms() - before, 500u * screen);
    }
}

}  // namespace
