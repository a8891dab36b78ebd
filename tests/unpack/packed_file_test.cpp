// The container: the member header, the extension records, the stored name
// and the worked examples.
#include "unpack/packed_file.h"

#include <filesystem>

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

std::string abab_data()
{
    return std::string(abab_block, 11);
}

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
    // Both check words 0: nothing to compare with, so it is accepted.
    EXPECT_EQ(report.check, check_unverified);
}

// The two check words the format offers: the member is verified when
// either equals the running CRC, unverified when both are 0, and damaged
// otherwise; a damaged member fails and leaves the old file as it was.
TEST_F(packed_file, either_check_word_verifies_and_a_damaged_member_fails)
{
    struct check_case {
        const char* what;
        bool trailer_is_crc, word_16_is_crc;
        std::uint16_t trailer, word_16;
        int outcome, check;
    };
    const check_case cases[] = {
        {"trailer", true, false, 0, 0, unpack_ok, check_verified},
        {"word 16", false, true, 0, 0, unpack_ok, check_verified},
        {"trailer, word 16 other", true, false, 0, 0x5678, unpack_ok, check_verified},
        {"word 16, trailer other", false, true, 0x1234, 0, unpack_ok, check_verified},
        {"both 0", false, false, 0, 0, unpack_ok, check_unverified},
        {"trailer wrong", false, false, 0x1234, 0, unpack_crc_mismatch, check_damaged},
        {"word 16 wrong", false, false, 0, 0x1234, unpack_crc_mismatch, check_damaged},
        {"both wrong", false, false, 0x1234, 0x5678, unpack_crc_mismatch, check_damaged},
    };
    for (const check_case& k : cases) {
        SCOPED_TRACE(k.what);
        container c = abab_member();
        c.trailer = k.trailer;
        c.word_16 = k.word_16;
        if (k.word_16_is_crc) {
            // Word 16 is inside the header the CRC runs over: keep it and
            // choose word 0 (16 free bits, which reach every CRC) instead.
            c.word_16 = 0x2A2A;
            while (crc_of(0xFFFF, header_bytes(c) + "abababab") != c.word_16) {
                ASSERT_LT(c.word_0, 0xFFFF);
                ++c.word_0;
            }
        }
        if (k.trailer_is_crc) {
            c.trailer = crc_of(0xFFFF, header_bytes(c) + "abababab");
        }
        support::write_file(path_of("OUT.BIN"), "old");
        put_packed("PACKED.EX_", packed_bytes(c));
        packed_file_report report;
        EXPECT_EQ(extract_packed_file_report("PACKED.EX_", &report), k.outcome);
        EXPECT_TRUE(report.decoded);
        EXPECT_EQ(report.check, k.check);
        EXPECT_EQ(support::read_file(path_of("OUT.BIN")), k.outcome == unpack_ok ? "abababab" : "old");
        // Testing reports the same check and leaves the verdict to its caller.
        EXPECT_EQ(test_packed_file("PACKED.EX_", &report), 0);
        EXPECT_EQ(report.check, k.check);
    }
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
        "",
        "..",
        "C:EVIL.TXT",
        "\\EVIL.TXT",
        "SUB\\EVIL.TXT",
        "../EVIL.TXT",
        "SUB/EVIL",
        "NINECHARS.TXT",
        "A.TEXT",
        "A.",
        ".A",
        "A B.TXT",
        "A*.TXT",
        "A.B.C",
        // The devices, in any case and with any extension.
        "CON",
        "nul.txt",
        "Prn",
        "AUX.DAT",
        "CLOCK$",
        "clock$.x",
        "COM1",
        "com5.bin",
        "COM9",
        "LPT1.DAT",
        "LPT4",
        "lpt9",
    };
    for (const char* name : names) {
        container c = abab_member();
        c.name = name;
        EXPECT_EQ(extract(c), unpack_bad_member_name) << '"' << name << '"';
        EXPECT_TRUE(outputs().empty()) << '"' << name << '"';
    }
    // Names that only look like devices are files.
    for (const char* name : {"a~1$(x).{}", "COM0", "COM10", "LPT", "CONS.TXT", "CLOCK"}) {
        container fine = abab_member();
        fine.name = name;
        EXPECT_EQ(extract(fine), 0) << '"' << name << '"';
    }
}

TEST_F(packed_file, a_member_that_is_its_own_packed_file_is_refused)
{
    // Creating it would cut the packed file short while it is being read:
    // under its own name (in any case), or through a link to it.
    container c = abab_member();
    c.name = "packed.ex_";
    EXPECT_EQ(extract(c), unpack_member_is_packed_file);
    EXPECT_EQ(support::read_file(path_of("PACKED.EX_")), packed_bytes(c));

    c.name = "LINK.EX_";
    std::filesystem::create_symlink("PACKED.EX_", path_of("LINK.EX_"));
    EXPECT_EQ(extract(c), unpack_member_is_packed_file);
    EXPECT_EQ(support::read_file(path_of("PACKED.EX_")), packed_bytes(c));
    EXPECT_TRUE(std::filesystem::is_symlink(path_of("LINK.EX_")));
}

TEST_F(packed_file, a_hard_link_to_the_packed_file_is_refused)
{
    if (!layer().knows_hard_links) {
        GTEST_SKIP() << "the DOS layer does not tell hard links apart yet";
    }
    container c = abab_member();
    c.name = "HARD.EX_";
    put_packed("PACKED.EX_", packed_bytes(c));
    std::filesystem::create_hard_link(path_of("PACKED.EX_"), path_of("HARD.EX_"));
    EXPECT_EQ(extract_packed_file("PACKED.EX_"), unpack_member_is_packed_file);
    EXPECT_EQ(support::read_file(path_of("PACKED.EX_")), packed_bytes(c));
}

TEST_F(packed_file, a_member_named_like_a_packed_file_elsewhere_is_extracted)
{
    // Only the file itself counts, not its name: C:\SUB\PACKED.EX_ holds
    // the member PACKED.EX_, extracted into C:\.
    container c = abab_member();
    c.name = "PACKED.EX_";
    std::filesystem::create_directory(path_of("SUB"));
    put_packed("SUB/PACKED.EX_", packed_bytes(c));
    EXPECT_EQ(extract_packed_file("C:\\SUB\\PACKED.EX_"), 0);
    EXPECT_EQ(support::read_file(path_of("PACKED.EX_")), "abababab");
    EXPECT_EQ(support::read_file(path_of("SUB/PACKED.EX_")), packed_bytes(c));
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

// A member of 1 byte and matches of 256 bytes: output_size bytes in all.
container long_member(std::uint32_t unpacked, int matches)
{
    container c;
    c.unpacked_size = unpacked;
    std::vector<token> tokens(static_cast<std::size_t>(matches), match(256, 1));
    tokens.insert(tokens.begin(), literal('x'));
    bit_writer bits;
    put_block(bits, tokens);
    c.data = bits.bytes();
    return c;
}

// Drive D: takes only so many more bytes and is current; the packed file
// stays on C:.
class small_drive : public packed_file {
protected:
    void use_small_drive(long long free_bytes)
    {
        small = support::make_temp_dir("unpack-small");
        std::string error;
        ASSERT_TRUE(host::mount('D', small, free_bytes, &error)) << error;
        ASSERT_EQ(dos::setdisk(3), 26);
        ASSERT_EQ(dos::getdisk(), 3);
    }
    std::string small;
};

TEST_F(small_drive, a_member_larger_than_the_free_space_is_refused_before_it_is_created)
{
    struct room_case {
        std::uint32_t unpacked_size;
        int outcome;
    };
    // 1 + 3 x 256 + 231 bytes: exactly 1000.
    container fits;
    fits.unpacked_size = 1000;
    bit_writer bits;
    put_block(bits, {literal('x'), match(256, 1), match(256, 1), match(256, 1), match(231, 1)});
    fits.data = bits.bytes();
    const room_case cases[] = {{1000, unpack_ok}, {1001, unpack_no_room}, {0xFFFFFFFFu, unpack_no_room}};
    for (const room_case& k : cases) {
        SCOPED_TRACE(k.unpacked_size);
        use_small_drive(1000);
        support::write_file(small + "/OUT.BIN", "previous");
        container c = fits;
        c.unpacked_size = k.unpacked_size;
        put_packed("PACKED.EX_", packed_bytes(c));
        EXPECT_EQ(extract_packed_file("C:\\PACKED.EX_"), k.outcome) << unpack_outcome_text(k.outcome);
        EXPECT_EQ(support::list_dir(small), std::vector<std::string>{"OUT.BIN"});
        EXPECT_EQ(support::read_file(small + "/OUT.BIN"), k.outcome == unpack_ok ? std::string(1000, 'x') : "previous");
        host::reset();
        std::string error;
        ASSERT_TRUE(host::mount('C', folder, -1, &error)) << error;
    }
}

TEST_F(small_drive, a_member_that_fails_keeps_the_file_it_would_replace)
{
    // Each fails once the output file is open: the drive fills while the
    // stream writes (a whole window of 4096 bytes for 4000 free), the drive
    // fills at the close (1025 bytes held by the stream for 1000 free), the
    // data ends.
    struct failure_case {
        const char* what;
        long long free_bytes;
        container member;
        int outcome;
    };
    container cut = long_member(1000, 4);
    cut.packed_size = static_cast<long long>(cut.data.size());
    cut.data.resize(cut.data.size() - 1);
    const failure_case cases[] = {
        {"full while writing", 4000, long_member(4000, 16), unpack_write_failed},
        {"full at the close", 1000, long_member(1000, 4), unpack_close_failed},
        {"data cut short", -1, cut, unpack_truncated_data},
    };
    for (const failure_case& k : cases) {
        for (bool old_file : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (old_file ? ", over an old file" : ", no old file"));
            use_small_drive(k.free_bytes);
            if (old_file) {
                support::write_file(small + "/OUT.BIN", "previous");
            }
            put_packed("PACKED.EX_", packed_bytes(k.member));
            EXPECT_EQ(extract_packed_file("C:\\PACKED.EX_"), k.outcome);
            // Needs a layer whose discard leaves the destination as it was.
            if (layer().discards_writes) {
                if (old_file) {
                    EXPECT_EQ(support::list_dir(small), std::vector<std::string>{"OUT.BIN"});
                    EXPECT_EQ(support::read_file(small + "/OUT.BIN"), "previous");
                } else {
                    EXPECT_TRUE(support::list_dir(small).empty());
                }
            }
            host::reset();
            std::string error;
            ASSERT_TRUE(host::mount('C', folder, -1, &error)) << error;
        }
    }
}

}  // namespace
