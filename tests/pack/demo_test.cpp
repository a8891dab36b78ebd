// The demo distribution: the installer's eleven files, exactly 230426
// bytes together, the same bytes on every run, and packed files that the
// installer's extractor unpacks to the names the product expects.
#include <gtest/gtest.h>

#include <numeric>

#include "pack/member_crc.h"
#include "pack_helpers.h"
#include "testing/test_support.h"
#include "unpack/crc.h"

namespace {

const std::vector<std::string> table_names = {"NOTES",   "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_",
                                              "QNE.EX_", "ORBITS.EX_", "VX.EX_",       "SEEKER.EX_",
                                              "FORMS._", "FORMS.DO_",  "CHANGES.NE_"};

class demo_distribution : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
#ifdef MAKE_DEMO_BINARY
        first = support::make_temp_dir("demo-a");
        second = support::make_temp_dir("demo-b");
        for (const std::string& dir : {first, second}) {
            ASSERT_EQ(support::run_program({MAKE_DEMO_BINARY, dir}).code, 0);
        }
#endif
    }
    void SetUp() override
    {
        if (first.empty()) {
            GTEST_SKIP() << "make_demo is not built";
        }
    }
    static std::string first;
    static std::string second;
};
std::string demo_distribution::first;
std::string demo_distribution::second;

TEST_F(demo_distribution, holds_the_eleven_files_of_the_install_table_with_the_exact_total)
{
    std::vector<std::string> expected = table_names;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(support::list_dir(first), expected);
    std::size_t total = 0;
    for (const std::string& name : table_names) {
        total += support::read_file(first + "/" + name).size();
    }
    EXPECT_EQ(total, 230426u);
}

TEST_F(demo_distribution, is_the_same_on_every_run)
{
    for (const std::string& name : table_names) {
        EXPECT_TRUE(support::read_file(first + "/" + name) == support::read_file(second + "/" + name)) << name;
    }
}

TEST_F(demo_distribution, notes_are_dos_text)
{
    const std::string notes = support::read_file(first + "/NOTES");
    ASSERT_FALSE(notes.empty());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(notes[i]);
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && notes[i - 1] == '\r') << "bare LF at " << i;
        } else if (c == '\r') {
            ASSERT_TRUE(i + 1 < notes.size() && notes[i + 1] == '\n') << "bare CR at " << i;
        } else {
            ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " at " << i;
        }
    }
    EXPECT_EQ(notes.substr(notes.size() - 2), "\r\n");
}

// The members' sizes and CRCs are pinned: the payloads are generated, not
// packed, so they must come out the same from every compiler and machine
// (the packed files may change as the packer improves).
TEST_F(demo_distribution, packed_files_unpack_to_the_pinned_members)
{
    const struct {
        const char* packed;
        const char* member;
        std::size_t size;
        uint16_t crc;
    } members[] = {{"QUINTREL.EX_", "QUINTREL.EXE", 107, 0x307C}, {"QUINTREL.DO_", "QUINTREL.DOC", 37012, 0x7912},
                   {"QNE.EX_", "QNE.EXE", 136138, 0x299F},        {"ORBITS.EX_", "ORBITS.EXE", 63077, 0x8A71},
                   {"VX.EX_", "VX.EXE", 67080, 0x4E33},           {"SEEKER.EX_", "SEEKER.EXE", 79590, 0x2A2F},
                   {"FORMS._", "FORMS", 23048, 0x9C47},           {"FORMS.DO_", "FORMS.DOC", 7449, 0x2898},
                   {"CHANGES.NE_", "CHANGES.NEW", 4168, 0x4CC2}};
    for (const auto& m : members) {
        const packed_container c = read_container(to_bytes(support::read_file(first + "/" + m.packed)));
        ASSERT_TRUE(c.well_formed) << m.packed;
        EXPECT_EQ(c.member_name, m.member);
        bytes out;
        EXPECT_EQ(unpack_member(to_bytes(support::read_file(first + "/" + m.packed)), out), 0) << m.packed;
        EXPECT_EQ(out.size(), m.size) << m.member;
        EXPECT_EQ(crc16_update(0xFFFF, out.data(), out.size()), m.crc) << m.member;
    }
}

// QUINTREL.EXE is a real DOS program: it prints its line through INT 21h
// function 09h and ends through function 4Ch with exit code 1, which ends
// the loop of QN.BAT.
TEST_F(demo_distribution, quintrel_exe_prints_a_line_and_exits_with_code_1)
{
    bytes member;
    ASSERT_EQ(unpack_member(to_bytes(support::read_file(first + "/QUINTREL.EX_")), member), 0);
    const std::string exe = to_string(member);
    ASSERT_GE(exe.size(), 32u + 14u);
    EXPECT_EQ(exe.substr(0, 2), "MZ");
    const std::size_t pages = static_cast<unsigned char>(exe[4]) | static_cast<unsigned char>(exe[5]) << 8;
    const std::size_t last = static_cast<unsigned char>(exe[2]) | static_cast<unsigned char>(exe[3]) << 8;
    EXPECT_EQ((pages - 1) * 512 + (last ? last : 512), exe.size());
    const std::string code = exe.substr(32, 14);
    EXPECT_EQ(code, std::string("\x0E\x1F\xBA\x0E\x00\xB4\x09\xCD\x21\xB8\x01\x4C\xCD\x21", 14));
    const std::string text = exe.substr(32 + 14);
    EXPECT_NE(text.find("Quintrel 3.01 demo"), std::string::npos);
    EXPECT_EQ(text.find('$'), text.size() - 1);
}

}  // namespace
