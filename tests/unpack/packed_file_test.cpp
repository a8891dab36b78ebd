// The container: the member header, the extension records, the stored name
// and the worked examples.
#include "unpack/packed_file.h"

#include "unpack/packed_file_report.h"
#include "unpack/unpack_status.h"
#include "unpack_fixture.h"

namespace {

using namespace unpack_test;

class packed_file : public mounted_folder {
protected:
    void expect_abab(const container& c)
    {
        std::string output;
        EXPECT_EQ(extract(c, &output), 0);
        EXPECT_EQ(output, "abababab");
    }
};

const char worked_example[] =
    "\x17\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x01\x00\x00\x00"
    "\x00\x00\x41\x2E\x54\x58\x54\x00\x00\x00\x00\x00\x01\x00\x00\x04\x10\x00";

// Eight bytes "abababab" in one block of three codes.
const char abab_block[] = "\x00\x03\x28\x04\x4A\x08\x26\xF9\x19\x00\xD8";

std::string abab_data() { return std::string(abab_block, 11); }

// A member OUT.BIN holding the worked block.
container abab_member()
{
    container c;
    c.unpacked_size = 8;
    c.data = abab_data();
    return c;
}

TEST_F(packed_file, worked_example_yields_a_txt)
{
    put_packed("A.TX_", std::string(worked_example, 36));
    EXPECT_EQ(extract_packed_file("A.TX_"), 0);
    EXPECT_EQ(support::read_file(path_of("A.TXT")), "A");

    packed_file_report report;
    ASSERT_EQ(test_packed_file("A.TX_", &report), 0);
    EXPECT_EQ(report.header_size, 23);
    EXPECT_STREQ(report.member_name, "A.TXT");
    EXPECT_EQ(report.packed_size, 7u);
    EXPECT_EQ(report.unpacked_size, 1u);
    EXPECT_EQ(report.trailer_word, 0);
    EXPECT_EQ(report.output_bytes, 1u);
    std::string header(worked_example + 2, 23);
    EXPECT_EQ(report.running_crc, crc_of(0xFFFF, header + "A"));
}

TEST_F(packed_file, worked_block_decodes_to_abababab)
{
    container c = abab_member();
    expect_abab(c);
}

TEST_F(packed_file, header_size_0_creates_nothing)
{
    put_packed("EMPTY._", std::string("\0\0", 2));
    EXPECT_EQ(extract_packed_file("EMPTY._"), 0);
    EXPECT_EQ(support::list_dir(folder), std::vector<std::string>{"EMPTY._"});
}

TEST_F(packed_file, unpacked_size_0_gives_an_empty_file)
{
    container c;
    c.data = abab_data();
    std::string output = "not read";
    EXPECT_EQ(extract(c, &output), 0);
    EXPECT_EQ(outputs(), std::vector<std::string>{"OUT.BIN"});
    EXPECT_EQ(output, "");
    // With no data at all, too: init_bits only looks ahead.
    c.data.clear();
    EXPECT_EQ(extract(c, &output), 0);
    EXPECT_EQ(output, "");
}

TEST_F(packed_file, extension_records_are_skipped)
{
    container c = abab_member();
    c.extension_records = {std::string(3, '\x55'), std::string(4, '\0'), std::string(300, '\xFF')};
    expect_abab(c);
}

TEST_F(packed_file, nul_in_the_name_area_ends_the_name)
{
    container c = abab_member();
    c.name = std::string("B.TXT\0XY/..", 11);
    EXPECT_EQ(extract(c), 0);
    EXPECT_EQ(outputs(), std::vector<std::string>{"B.TXT"});
}

TEST_F(packed_file, an_existing_file_is_replaced)
{
    support::write_file(path_of("OUT.BIN"), std::string(10000, 'z'));
    container c = abab_member();
    expect_abab(c);
}

TEST_F(packed_file, names_that_are_not_bare_dos_names_create_nothing)
{
    const char* const names[] = {
        "", "..", "C:EVIL.TXT", "\\EVIL.TXT", "SUB\\EVIL.TXT", "../EVIL.TXT", "SUB/EVIL", "NINECHARS.TXT",
        "A.TEXT", "A.", ".A", "A B.TXT", "A*.TXT", "CON", "nul.txt", "LPT1.DAT", "A.B.C",
    };
    for (const char* name : names) {
        container c = abab_member();
        c.name = name;
        EXPECT_EQ(extract(c), unpack_bad_member_name) << '"' << name << '"';
        EXPECT_TRUE(outputs().empty()) << '"' << name << '"';
    }
    container fine = abab_member();
    fine.name = "a~1$(x).{}";
    EXPECT_EQ(extract(fine), 0);
}

TEST_F(packed_file, a_member_named_like_its_packed_file_is_refused)
{
    // Creating it would truncate the packed file while it is being read.
    container c = abab_member();
    c.name = "packed.ex_";
    EXPECT_EQ(extract(c), unpack_member_is_packed_file);
    EXPECT_EQ(support::read_file(path_of("PACKED.EX_")), packed_bytes(c));
}

TEST_F(packed_file, test_writes_nothing_and_reports_the_header)
{
    container c;
    c.unpacked_size = 8;
    c.trailer = 0x1234;
    c.data = abab_data();
    put_packed("PACKED.EX_", packed_bytes(c));
    packed_file_report report;
    ASSERT_EQ(test_packed_file("PACKED.EX_", &report), 0);
    EXPECT_TRUE(outputs().empty());
    EXPECT_TRUE(report.has_member);
    EXPECT_TRUE(report.decoded);
    EXPECT_EQ(report.trailer_word, 0x1234);
    EXPECT_EQ(report.output_bytes, 8u);
    EXPECT_EQ(report.running_crc, crc_of(0xFFFF, header_bytes(c) + "abababab"));
}

TEST_F(packed_file, a_missing_packed_file_fails_without_output)
{
    packed_file_report report;
    EXPECT_EQ(extract_packed_file_report("NOSUCH.EX_", &report), unpack_cannot_open);
    EXPECT_FALSE(report.has_member);
    EXPECT_TRUE(support::list_dir(folder).empty());
}

TEST_F(packed_file, a_full_drive_fails_and_leaves_no_output)
{
    // A second drive that takes only 1000 bytes more.
    std::string small = support::make_temp_dir("unpack-full");
    std::string error;
    ASSERT_TRUE(host::mount('D', small, 1000, &error)) << error;
    container c;
    c.unpacked_size = 5000;
    std::vector<token> tokens(20, match(256, 1));
    tokens.insert(tokens.begin(), literal('x'));
    bit_writer bits;
    put_block(bits, tokens);
    c.data = bits.bytes();
    put_packed("PACKED.EX_", packed_bytes(c));
    ASSERT_EQ(dos::setdisk(3), 26);
    ASSERT_EQ(dos::getdisk(), 3);
    EXPECT_EQ(extract_packed_file("C:\\PACKED.EX_"), unpack_write_failed);
    EXPECT_TRUE(support::list_dir(small).empty());
}

}  // namespace
