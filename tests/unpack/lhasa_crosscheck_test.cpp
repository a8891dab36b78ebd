// The decoder against an independent one: the same compressed data, wrapped
// as an LZH archive of the method with this window and distance code
// (-lh4-), must come out of Debian's lhasa (run as a black box) as the same
// bytes. Covers the shapes of valid data the hand-made tests use.
#include <unistd.h>

#include "unpack/packed_file.h"
#include "unpack_fixture.h"

namespace {

using namespace unpack_test;

constexpr char lhasa_program[] = "/usr/bin/lhasa";

// CRC-16 of the archive format (reflected 0x8005, from 0).
std::uint16_t lha_crc(const std::string& bytes)
{
    std::uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

void put_long(std::string& out, std::uint32_t value)
{
    put_word(out, value & 0xFFFF);
    put_word(out, value >> 16);
}

// A level-0 archive holding one member with the given compressed data.
std::string lha_archive(const std::string& data, const std::string& original)
{
    const std::string name = "OUT.BIN";
    std::string fields = "-lh4-";
    put_long(fields, static_cast<std::uint32_t>(data.size()));
    put_long(fields, static_cast<std::uint32_t>(original.size()));
    put_long(fields, 0x21000000);  // a DOS date and time
    fields.push_back('\x20');
    fields.push_back('\0');
    fields.push_back(static_cast<char>(name.size()));
    fields += name;
    put_word(fields, lha_crc(original));
    unsigned sum = 0;
    for (unsigned char b : fields) {
        sum += b;
    }
    std::string out;
    out.push_back(static_cast<char>(fields.size()));
    out.push_back(static_cast<char>(sum & 0xFF));
    return out + fields + data + std::string(1, '\0');
}

std::vector<token> pseudo_random_tokens(unsigned seed, int size)
{
    std::vector<token> tokens;
    int produced = 0;
    while (produced < size) {
        seed = seed * 1103515245u + 12345u;
        if (produced == 0 || (seed >> 16) % 2 == 0) {
            tokens.push_back(literal(static_cast<int>((seed >> 20) % 256)));
            produced += 1;
        } else {
            int length = 3 + static_cast<int>((seed >> 8) % 254);
            int distance = 1 + static_cast<int>((seed >> 4) % std::min(produced, 4096));
            tokens.push_back(match(length, distance));
            produced += length;
        }
    }
    return tokens;
}

class lhasa_crosscheck : public testing::Test {
protected:
    void SetUp() override
    {
        if (::access(lhasa_program, X_OK) != 0) {
            GTEST_SKIP() << "lhasa is not installed";
        }
        folder = support::make_temp_dir("lhasa");
    }

    // Our extraction and lhasa's, of the same data.
    void expect_same(const std::string& what, const std::string& data, const std::string& expected)
    {
        container c;
        c.unpacked_size = static_cast<std::uint32_t>(expected.size());
        c.data = data;
        std::string ours;
        EXPECT_EQ(decode_packed(packed_bytes(c), &ours), 0) << what;
        EXPECT_TRUE(same_bytes(ours, expected)) << what;
        support::write_file(folder + "/archive.lzh", lha_archive(data, expected));
        support::run_result theirs = support::run_program({lhasa_program, "pq", folder + "/archive.lzh"});
        EXPECT_EQ(theirs.code, 0) << what << ": " << theirs.err;
        EXPECT_TRUE(same_bytes(theirs.out, expected)) << what;
    }

    std::string folder;
};

TEST_F(lhasa_crosscheck, blocks_of_literals_and_matches)
{
    bit_writer bits;
    std::vector<token> all;
    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<token> tokens = pseudo_random_tokens(seed, 9000);
        put_block(bits, tokens);
        all.insert(all.end(), tokens.begin(), tokens.end());
    }
    expect_same("three blocks", bits.bytes(), expand(all));
}

TEST_F(lhasa_crosscheck, single_symbol_codes_and_long_length_codes)
{
    bit_writer bits;
    std::vector<token> first(500, literal('s'));
    put_block(bits, first);
    std::vector<token> second = {literal('q'), literal('r'), match(3, 2), literal('s'), match(256, 1)};
    put_block(bits, second, -1, {7, 7, 6, 5, 4, 3, 2, 1});
    first.insert(first.end(), second.begin(), second.end());
    expect_same("single symbols and 7-bit lengths", bits.bytes(), expand(first));
}

TEST_F(lhasa_crosscheck, worked_block)
{
    expect_same("abababab", std::string("\x00\x03\x28\x04\x4A\x08\x26\xF9\x19\x00\xD8", 11), "abababab");
}

}  // namespace
