// qnpack list, extract and test as a user runs them: output, failures on
// standard error, exit codes.
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "unpack_fixture.h"

namespace {

using namespace unpack_test;
using testing::HasSubstr;

// The trailer word the running CRC gives.
constexpr int crc_trailer = -1;

// "abababab" as the member TWO.TXT, with the trailer word equal to the
// running CRC unless told otherwise (0 records no check).
std::string abab_file(const std::string& name = "TWO.TXT", int trailer = crc_trailer)
{
    container c;
    c.name = name;
    c.unpacked_size = 8;
    c.data = std::string("\x00\x03\x28\x04\x4A\x08\x26\xF9\x19\x00\xD8", 11);
    c.trailer =
        trailer == crc_trailer ? crc_of(0xFFFF, header_bytes(c) + "abababab") : static_cast<std::uint16_t>(trailer);
    return packed_bytes(c);
}

// The worked example of the format: A.TXT holding "A", both check words 0.
const std::string worked_example(
    "\x17\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x01\x00\x00\x00"
    "\x00\x00\x41\x2E\x54\x58\x54\x00\x00\x00\x00\x00\x01\x00\x00\x04\x10\x00",
    36);

// A member that fails inside its compressed data, after its file is open.
std::string cut_file(const std::string& name)
{
    std::string whole = abab_file(name);
    return whole.substr(0, whole.size() - 3);
}

// A member of 2.5 MiB, more than two of the pieces qnpack writes, and its
// packed file.
std::string large_member_file(const std::string& name, std::string* member)
{
    std::vector<token> tokens;
    unsigned seed = 99;
    for (int produced = 0; produced < 2621440;) {
        seed = seed * 1103515245u + 12345u;
        if (produced < 1000 || (seed >> 16) % 8 == 0) {
            tokens.push_back(literal(static_cast<int>((seed >> 20) % 256)));
            produced += 1;
        } else {
            tokens.push_back(match(256, 1 + static_cast<int>((seed >> 4) % 4096)));
            produced += 256;
        }
    }
    bit_writer bits;
    for (std::size_t start = 0; start < tokens.size(); start += 10000) {
        const std::size_t end = std::min(tokens.size(), start + 10000);
        put_block(bits, std::vector<token>(tokens.begin() + static_cast<long>(start),
                                           tokens.begin() + static_cast<long>(end)));
    }
    *member = expand(tokens);
    container c;
    c.name = name;
    c.unpacked_size = static_cast<std::uint32_t>(member->size());
    c.data = bits.bytes();
    c.trailer = crc_of(0xFFFF, header_bytes(c) + *member);
    return packed_bytes(c);
}

class qnpack_command : public testing::Test {
protected:
    void SetUp() override
    {
        folder = support::make_temp_dir("qnpack");
    }

    support::run_result qnpack(std::vector<std::string> args)
    {
        args.insert(args.begin(), QNPACK_BINARY);
        return support::run_program(args, "", folder);
    }
    std::string put(const std::string& name, const std::string& bytes)
    {
        support::write_file(folder + "/" + name, bytes);
        return name;
    }

    // Runs qnpack with the host refusing to let any file grow past
    // file_limit bytes (as a full disk refuses), the signal of that ignored.
    support::run_result qnpack_with_file_limit(const std::vector<std::string>& args, rlim_t file_limit)
    {
        rlimit before{};
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = file_limit;
        void (*old_handler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        support::run_result r = qnpack(args);
        ::setrlimit(RLIMIT_FSIZE, &before);
        ::signal(SIGXFSZ, old_handler);
        return r;
    }

    std::string folder;
};

TEST_F(qnpack_command, help_and_version)
{
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--help"}, {"list", "--help"}, {"extract", "--help"}, {"test", "--help"}}) {
        support::run_result r = qnpack(args);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_THAT(r.out, HasSubstr("Example: ")) << args[0];
        EXPECT_THAT(r.out, HasSubstr("Exit codes")) << args[0];
    }
    support::run_result r = qnpack({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr("qnpack"));
}

TEST_F(qnpack_command, bad_usage_exits_2_with_one_message)
{
    const std::vector<std::vector<std::string>> cases = {
        {}, {"unpack"}, {"list"}, {"test", "--fast", "A.PK"}, {"extract", "A.PK", "-d"}, {"list", "-d", "X", "A.PK"},
    };
    for (const auto& args : cases) {
        support::run_result r = qnpack(args);
        EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
        EXPECT_THAT(r.err, testing::StartsWith("qnpack: ")) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    }
}

TEST_F(qnpack_command, list_shows_the_header_and_the_crc_check)
{
    put("GOOD.PK", abab_file());
    put("NOCRC.PK", abab_file("OTHER.TXT", 0));
    put("BAD.PK", abab_file("BAD.TXT", 0x1234));
    support::run_result r = qnpack({"list", "GOOD.PK", "NOCRC.PK", "BAD.PK"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_THAT(lines[0], testing::StartsWith("MEMBER"));
    EXPECT_THAT(lines[1],
                testing::MatchesRegex("TWO.TXT +11 +8  0000 00 00 0000 0000 0000 [0-9A-F]{4} +trailer +GOOD.PK"));
    EXPECT_THAT(lines[2], testing::MatchesRegex("OTHER.TXT +11 +8 .* 0000 +none +NOCRC.PK"));
    EXPECT_THAT(lines[3], testing::MatchesRegex("BAD.TXT +11 +8 .* 1234 +differs +BAD.PK"));
}

TEST_F(qnpack_command, extract_writes_members_into_the_folder)
{
    put("GOOD.PK", abab_file());
    // A host name DOS cannot hold is read through a copy.
    put("a long name.packed", abab_file("LONG.TXT"));
    support::run_result r = qnpack({"extract", "GOOD.PK", "a long name.packed", "-d", "out/sub"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::list_dir(folder + "/out/sub"), (std::vector<std::string>{"LONG.TXT", "TWO.TXT"}));
    EXPECT_EQ(support::read_file(folder + "/out/sub/TWO.TXT"), "abababab");
    EXPECT_THAT(r.out, HasSubstr("GOOD.PK: TWO.TXT, 8 bytes"));

    // By default into the current folder.
    r = qnpack({"extract", "GOOD.PK"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(folder + "/TWO.TXT"), "abababab");
}

TEST_F(qnpack_command, extract_refuses_unsafe_names_and_goes_on)
{
    put("EVIL.PK", abab_file("..\\EVIL.TXT"));
    put("GOOD.PK", abab_file());
    support::run_result r = qnpack({"extract", "EVIL.PK", "MISSING.PK", "GOOD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err,
                HasSubstr("qnpack: EVIL.PK: the stored member name is not a bare DOS file name (\"..\\EVIL.TXT\")\n"));
    EXPECT_THAT(r.err, HasSubstr("qnpack: MISSING.PK: no such file\n"));
    EXPECT_EQ(support::list_dir(folder + "/out"), std::vector<std::string>{"TWO.TXT"});
    EXPECT_EQ(support::list_dir(folder), (std::vector<std::string>{"EVIL.PK", "GOOD.PK", "out"}));
}

TEST_F(qnpack_command, test_reports_intact_and_damaged_members)
{
    put("GOOD.PK", abab_file());
    put("NOCRC.PK", abab_file("OTHER.TXT", 0));
    put("BAD.PK", abab_file("BAD.TXT", 0x1234));
    std::string cut = abab_file();
    put("CUT.PK", cut.substr(0, cut.size() - 3));
    support::run_result r = qnpack({"test", "GOOD.PK", "NOCRC.PK", "BAD.PK", "CUT.PK"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.out, testing::MatchesRegex("GOOD.PK: ok, TWO.TXT, 8 bytes, CRC [0-9A-F]{4}\n"
                                             "NOCRC.PK: ok, OTHER.TXT, 8 bytes, CRC [0-9A-F]{4} \\(unverified: no "
                                             "check word recorded\\)\n"));
    EXPECT_THAT(r.err, testing::MatchesRegex("qnpack: BAD.PK: neither the trailer word 1234 nor header word 16 0000 "
                                             "equals the running CRC [0-9A-F]{4}\n"
                                             "qnpack: CUT.PK: the file ends inside the compressed data\n"));
    EXPECT_EQ(support::list_dir(folder), (std::vector<std::string>{"BAD.PK", "CUT.PK", "GOOD.PK", "NOCRC.PK"}));

    r = qnpack({"test", "GOOD.PK"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(qnpack_command, extract_keeps_a_damaged_member_and_exits_1)
{
    put("BAD.PK", abab_file("OTHER.TXT", 0x1234));
    support::run_result r = qnpack({"extract", "BAD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(support::read_file(folder + "/out/OTHER.TXT"), "abababab");
    EXPECT_THAT(r.err, testing::MatchesRegex("qnpack: BAD.PK: neither the trailer word 1234 nor header word 16 0000 "
                                             "equals the running CRC [0-9A-F]{4} \\(OTHER.TXT kept\\)\n"));
}

// A packer that records no check leaves both words 0, as the format's own
// example does: extract and test accept it.
TEST_F(qnpack_command, the_worked_example_without_check_words_passes)
{
    put("A.TX_", worked_example);
    support::run_result r = qnpack({"extract", "A.TX_", "-d", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "A");
    r = qnpack({"test", "A.TX_"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(qnpack_command, extract_tells_the_packed_file_from_a_member_of_its_name)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder + "/in");
    const std::string packed = abab_file("REAL.PK");
    put("in/REAL.PK", packed);
    // Another folder: the member is a file of its own.
    support::run_result r = qnpack({"extract", "in/REAL.PK", "-d", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(folder + "/out/REAL.PK"), "abababab");
    EXPECT_EQ(support::read_file(folder + "/in/REAL.PK"), packed);

    // A link in the output folder to the packed file leads out of the
    // output folder: nothing there, so the member replaces the link, and
    // the packed file keeps its bytes.
    fs::create_directory(folder + "/soft");
    fs::create_symlink("../in/REAL.PK", folder + "/soft/REAL.PK");
    r = qnpack({"extract", "in/REAL.PK", "-d", "soft"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(folder + "/in/REAL.PK"), packed);
    EXPECT_FALSE(fs::is_symlink(folder + "/soft/REAL.PK"));
    EXPECT_EQ(support::read_file(folder + "/soft/REAL.PK"), "abababab");

    if (!unpack_test::layer().knows_hard_links) {
        GTEST_SKIP() << "the DOS layer does not tell hard links apart yet";
    }
    fs::create_directory(folder + "/hard");
    fs::create_hard_link(folder + "/in/REAL.PK", folder + "/hard/REAL.PK");
    r = qnpack({"extract", "in/REAL.PK", "-d", "hard"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("the member would replace its own packed file"));
    EXPECT_EQ(support::read_file(folder + "/in/REAL.PK"), packed);
    EXPECT_EQ(fs::hard_link_count(folder + "/in/REAL.PK"), 2u);
}

TEST_F(qnpack_command, extract_through_a_link_leaves_what_it_points_to)
{
    namespace fs = std::filesystem;
    put("GOOD.PK", abab_file("A.TXT"));
    put("target.txt", "outside");
    fs::create_directory(folder + "/out");
    fs::create_symlink("../target.txt", folder + "/out/A.TXT");
    support::run_result r = qnpack({"extract", "GOOD.PK", "-d", "out"});
    // A link that leads out of the output folder is no file there at all:
    // the member takes its place, and what it led to stays as it was.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(folder + "/target.txt"), "outside");
    EXPECT_FALSE(fs::is_symlink(folder + "/out/A.TXT"));
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "abababab");

    // A link inside: the link itself is replaced by the member, the file it
    // pointed to keeps its bytes.
    put("out/B.TXT", "inside");
    fs::remove(folder + "/out/A.TXT");
    fs::create_symlink("B.TXT", folder + "/out/A.TXT");
    r = qnpack({"extract", "GOOD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(folder + "/out/A.TXT"));
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "abababab");
    EXPECT_EQ(support::read_file(folder + "/out/B.TXT"), "inside");

    // A hard link: the other name keeps the old content.
    put("outside.txt", "outside");
    fs::remove(folder + "/out/A.TXT");
    fs::create_hard_link(folder + "/outside.txt", folder + "/out/A.TXT");
    r = qnpack({"extract", "GOOD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::read_file(folder + "/outside.txt"), "outside");
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "abababab");
}

TEST_F(qnpack_command, reads_a_packed_file_through_a_link_that_leads_out_of_its_folder)
{
    namespace fs = std::filesystem;
    fs::create_directory(folder + "/in");
    put("GOOD.PK", abab_file("A.TXT"));
    fs::create_symlink("../GOOD.PK", folder + "/in/LINK.PK");
    for (const char* verb : {"list", "test"}) {
        support::run_result r = qnpack({verb, "in/LINK.PK"});
        EXPECT_EQ(r.code, 0) << verb << ": " << r.err;
    }
}

TEST_F(qnpack_command, a_member_that_fails_keeps_the_file_of_its_name)
{
    if (!unpack_test::layer().discards_writes) {
        GTEST_SKIP() << "the DOS layer does not discard abandoned writes yet";
    }
    put("BAD.PK", cut_file("A.TXT"));
    put("GOOD.PK", abab_file("A.TXT"));
    put("out/A.TXT", "previous");
    support::run_result r = qnpack({"extract", "BAD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qnpack: BAD.PK: the file ends inside the compressed data\n");
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "previous");

    // The later member fails: the earlier one's file stays, and is reported
    // as extracted, not as deleted.
    r = qnpack({"extract", "GOOD.PK", "BAD.PK", "-d", "out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "GOOD.PK: A.TXT, 8 bytes\n");
    EXPECT_EQ(r.err, "qnpack: BAD.PK: the file ends inside the compressed data\n");
    EXPECT_EQ(support::read_file(folder + "/out/A.TXT"), "abababab");
    EXPECT_EQ(support::list_dir(folder + "/out"), std::vector<std::string>{"A.TXT"});
}

// A member written in large pieces: whole, or on a write the host refuses
// (before the first piece, between pieces, inside one) a failure that
// says so, with the old file of its name as it was and nothing beside it.
TEST_F(qnpack_command, a_large_member_is_written_whole_or_not_at_all)
{
    std::string member;
    put("BIG.PK", large_member_file("BIG.BIN", &member));
    for (const rlim_t limit : {rlim_t{100000}, rlim_t{1u << 20}, rlim_t{1500000}, rlim_t{2621440 - 1}}) {
        SCOPED_TRACE("files up to " + std::to_string(limit) + " bytes");
        put("out/BIG.BIN", "previous");
        support::run_result r = qnpack_with_file_limit({"extract", "BIG.PK", "-d", "out"}, limit);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "qnpack: BIG.PK: writing the member failed: the output folder: File too large\n");
        EXPECT_EQ(support::read_file(folder + "/out/BIG.BIN"), "previous");
        EXPECT_EQ(support::list_dir(folder + "/out"), std::vector<std::string>{"BIG.BIN"});
    }
    support::run_result r = qnpack({"extract", "BIG.PK", "-d", "out"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "BIG.PK: BIG.BIN, " + std::to_string(member.size()) + " bytes\n");
    EXPECT_TRUE(same_bytes(support::read_file(folder + "/out/BIG.BIN"), member));
    EXPECT_EQ(support::list_dir(folder + "/out"), std::vector<std::string>{"BIG.BIN"});
    r = qnpack({"test", "BIG.PK"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("ok, BIG.BIN, " + std::to_string(member.size()) + " bytes"));
}

TEST_F(qnpack_command, extract_refuses_a_member_larger_than_the_free_space)
{
    container c;
    c.name = "HUGE.BIN";
    c.unpacked_size = 0xFFFFFFFFu;
    c.data = std::string("\x00\x03\x28\x04\x4A\x08\x26\xF9\x19\x00\xD8", 11);
    if (unpack_test::layer().folder_free >= static_cast<long long>(c.unpacked_size)) {
        GTEST_SKIP() << "the scratch folder has room for 4 GiB";
    }
    put("HUGE.PK", packed_bytes(c));
    put("out/HUGE.BIN", "previous");
    support::run_result r = qnpack({"extract", "HUGE.PK", "-d", "out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, testing::MatchesRegex("qnpack: HUGE.PK: HUGE.BIN needs 4294967295 bytes, the output folder "
                                             "has [0-9]+ free: not extracted\n"));
    EXPECT_EQ(support::read_file(folder + "/out/HUGE.BIN"), "previous");
}

}  // namespace
