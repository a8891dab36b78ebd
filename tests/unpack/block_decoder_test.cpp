// The block decoder through whole packed files: block sizes, single-symbol
// codes, matches and the window, member boundaries.
#include "unpack/block_decoder.h"

#include "unpack/packed_file.h"
#include "unpack/unpack_status.h"
#include "unpack_fixture.h"

namespace {

using namespace unpack_test;

class block_decoder : public testing::Test {
protected:
    // Decodes a member of the given size made of the blocks in bits.
    std::string decode(const bit_writer& bits, std::uint32_t size, int expected_result = 0)
    {
        container c;
        c.unpacked_size = size;
        c.data = bits.bytes();
        std::string output;
        EXPECT_EQ(decode_packed(packed_bytes(c), &output), expected_result);
        return output;
    }
};

TEST_F(block_decoder, block_size_0_means_65536_codes_of_no_bits)
{
    // Single-symbol codes consume no bits: the first block is its header
    // alone and still yields 65536 bytes.
    bit_writer bits;
    put_block(bits, {literal('x')}, 0);
    put_block(bits, {literal('y'), literal('y'), literal('y')});
    EXPECT_TRUE(same_bytes(decode(bits, 65539), std::string(65536, 'x') + "yyy"));
}

TEST_F(block_decoder, overlapping_match_repeats_its_own_output)
{
    bit_writer bits;
    std::vector<token> tokens = {literal('x'), match(5, 1), literal('a'), literal('b'), match(7, 2)};
    put_block(bits, tokens);
    EXPECT_EQ(decode(bits, 15),
              "xxxxxxabababab"
              "a");
}

TEST_F(block_decoder, distance_4096_reads_the_byte_being_replaced)
{
    std::vector<token> tokens;
    for (int i = 0; i < 4096; ++i) {
        tokens.push_back(literal('A' + (i * 7) % 31));
    }
    tokens.push_back(match(3, 4096));
    tokens.push_back(match(10, 4096));
    bit_writer bits;
    put_block(bits, tokens);
    std::string expected = expand(tokens);
    ASSERT_EQ(expected.substr(4096, 13), expected.substr(0, 13));
    EXPECT_TRUE(same_bytes(decode(bits, static_cast<std::uint32_t>(expected.size())), expected));
}

TEST_F(block_decoder, matches_and_literals_cross_the_window_end)
{
    // Several windows' worth, with matches of every distance class, some
    // of them straddling a multiple of 4096.
    std::vector<token> tokens;
    int produced = 0;
    unsigned seed = 1;
    while (produced < 3 * 4096 + 500) {
        seed = seed * 1103515245u + 12345u;
        if (produced < 5000 || (seed >> 16) % 3 == 0) {
            tokens.push_back(literal('a' + static_cast<int>((seed >> 20) % 26)));
            produced += 1;
        } else {
            int length = 3 + static_cast<int>((seed >> 8) % 254);
            int distance = 1 + static_cast<int>((seed >> 4) % 4096);
            if ((seed >> 28) % 4 == 0) {
                distance = 1 << ((seed >> 24) % 13);
            }
            tokens.push_back(match(length, distance));
            produced += length;
        }
    }
    // Split over three blocks with codes of their own.
    bit_writer bits;
    std::size_t third = tokens.size() / 3;
    put_block(bits, std::vector<token>(tokens.begin(), tokens.begin() + static_cast<long>(third)));
    put_block(bits, std::vector<token>(tokens.begin() + static_cast<long>(third),
                                       tokens.begin() + static_cast<long>(2 * third)));
    put_block(bits, std::vector<token>(tokens.begin() + static_cast<long>(2 * third), tokens.end()));
    std::string expected = expand(tokens);
    EXPECT_TRUE(same_bytes(decode(bits, static_cast<std::uint32_t>(expected.size())), expected));
}

// The sink gets the member in pieces of the state's piece size (4096
// bytes unless asked otherwise, as the installer writes), each whole but
// the last, and the same bytes and CRC whatever the size: matches that
// straddle a piece's end and runs of a single literal included.
TEST_F(block_decoder, output_pieces_have_the_size_asked_for_and_the_same_bytes)
{
    std::vector<token> tokens;
    unsigned seed = 7;
    for (int produced = 0; produced < 300000;) {
        seed = seed * 1103515245u + 12345u;
        if (produced < 3000 || (seed >> 16) % 4 == 0) {
            tokens.push_back(literal(static_cast<int>((seed >> 20) % 256)));
            produced += 1;
        } else {
            const int length = 3 + static_cast<int>((seed >> 8) % 254);
            tokens.push_back(match(length, 1 + static_cast<int>((seed >> 4) % 4096)));
            produced += length;
        }
    }
    bit_writer bits;
    for (std::size_t start = 0; start < tokens.size(); start += 20000) {
        const std::size_t end = std::min(tokens.size(), start + 20000);
        put_block(bits, std::vector<token>(tokens.begin() + static_cast<long>(start),
                                           tokens.begin() + static_cast<long>(end)));
    }
    put_block(bits, {literal('z')}, 0);  // 65536 codes of no bits
    const std::string expected = expand(tokens) + std::string(65536, 'z');
    container c;
    c.unpacked_size = static_cast<std::uint32_t>(expected.size());
    c.data = bits.bytes();
    const std::string file = packed_bytes(c);

    struct recorded {
        std::string bytes;
        std::vector<std::size_t> writes;
    };
    const unpack_sink sink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                               auto* r = static_cast<recorded*>(context);
                               r->bytes.append(reinterpret_cast<const char*>(bytes), count);
                               r->writes.push_back(count);
                               return true;
                           },
                           nullptr};
    struct piece_case {
        std::uint32_t asked;
        std::size_t written;
    };
    const piece_case cases[] = {
        {0, 4096}, {100, 4096}, {4096, 4096}, {5000, 5000}, {65536, 65536}, {1u << 20, 1u << 20}, {1u << 24, 1u << 20},
    };
    for (const piece_case& k : cases) {
        SCOPED_TRACE("pieces of " + std::to_string(k.asked));
        static unpack_state state;
        state.output_piece_size = k.asked;
        memory_input input{reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), 0};
        recorded out;
        unpack_sink to_out = sink;
        to_out.context = &out;
        packed_file_report report;
        ASSERT_EQ(decode_packed_source(&state, memory_source(&input), to_out, &report), unpack_ok);
        EXPECT_TRUE(same_bytes(out.bytes, expected));
        EXPECT_EQ(report.running_crc, crc_of(0xFFFF, header_bytes(c) + expected));
        ASSERT_FALSE(out.writes.empty());
        for (std::size_t i = 0; i + 1 < out.writes.size(); ++i) {
            ASSERT_EQ(out.writes[i], k.written) << "write " << i;
        }
        EXPECT_GE(k.written, out.writes.back());
    }
}

TEST_F(block_decoder, short_distances_repeat_as_byte_after_byte_would)
{
    // Every distance up to 17 with lengths around the eight-byte words the
    // copy moves, and the longest lengths, each after fresh literals.
    std::vector<token> tokens;
    const int lengths[] = {3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 24, 255, 256};
    int next = 0;
    for (int distance = 1; distance <= 17; ++distance) {
        for (int length : lengths) {
            for (int k = 0; k < distance; ++k) {
                tokens.push_back(literal('a' + next++ % 26));
            }
            tokens.push_back(match(length, distance));
        }
    }
    bit_writer bits;
    put_block(bits, tokens);
    std::string expected = expand(tokens);
    EXPECT_TRUE(same_bytes(decode(bits, static_cast<std::uint32_t>(expected.size())), expected));
}

TEST_F(block_decoder, a_member_may_end_inside_a_block_of_one_literal)
{
    // The run of codes of no bits stops at the member's size.
    bit_writer bits;
    put_block(bits, {literal('q')}, 60000);
    EXPECT_TRUE(same_bytes(decode(bits, 10001), std::string(10001, 'q')));
}

TEST_F(block_decoder, a_match_before_the_first_byte_reads_zeros)
{
    bit_writer bits;
    put_block(bits, {match(4, 100), literal('k')});
    EXPECT_EQ(decode(bits, 5), std::string(4, '\0') + "k");
}

TEST_F(block_decoder, the_last_match_is_written_whole)
{
    bit_writer bits;
    put_block(bits, {literal('a'), match(10, 1)});
    // unpacked_size 5: the match that reaches past it is still copied whole.
    EXPECT_EQ(decode(bits, 5), std::string(11, 'a'));
}

TEST_F(block_decoder, length_code_with_long_code_lengths)
{
    // Lengths 7 are sent as 111 and a 0 bit; the symbol-length codes of
    // 7 bits still decode through the 8-bit table.
    const std::vector<int> length_code = {7, 7, 6, 5, 4, 3, 2, 1};
    std::vector<token> tokens = {literal('q'), literal('r'), match(3, 2), literal('s')};
    bit_writer bits;
    put_block(bits, tokens, -1, length_code);
    EXPECT_EQ(decode(bits, 6), "qrqrqs");

    // A length code whose lengths run from 1 to 18: each length above 7
    // is 111, one 1 bit per length above 7 and a 0 bit, so the row of 1
    // bits grows to 11 and the reader must stop at the 0 bit each time.
    std::vector<int> chain;
    for (int length = 1; length <= 18; ++length) {
        chain.push_back(length);
    }
    chain.push_back(18);
    bit_writer long_bits;
    put_block(long_bits, tokens, -1, chain);
    EXPECT_EQ(decode(long_bits, 6), "qrqrqs");
}

// Every bit after packed_size is 0, and a member may leave its last zero
// bits out of that size; more than 64 of them consumed end the member.
TEST_F(block_decoder, zero_bits_past_the_packed_size_decode_up_to_the_bound)
{
    // Five Q in one block of single-symbol codes: 52 bits in 7 bytes, the
    // last one all zero bits (the distance code's single class 0).
    bit_writer five_q;
    five_q.put(5, 16);                     // block size
    five_q.put(0, 5), five_q.put(0, 5);    // length code: single symbol 0
    five_q.put(0, 9), five_q.put('Q', 9);  // symbol code: the single literal Q
    five_q.put(0, 4), five_q.put(0, 4);    // distance code: single class 0
    ASSERT_EQ(five_q.bytes().size(), 7u);
    ASSERT_EQ(five_q.bytes().back(), '\0');
    struct zero_case {
        const char* what;
        std::string data;
        long long packed_size;
        std::uint32_t unpacked_size;
        int outcome;
        std::string output;
    };
    const zero_case cases[] = {
        {"6 of 7 bytes", five_q.bytes(), 6, 5, unpack_ok, "QQQQQ"},
        // A block header of zeros alone: 52 bits, 65536 codes of the
        // literal 0; a second one passes the bound.
        {"packed size 0", "", 0, 3, unpack_ok, std::string(3, '\0')},
        {"one zero block", "", 0, 65536, unpack_ok, std::string(65536, '\0')},
        {"two zero blocks", "", 0, 65537, unpack_data_overrun, ""},
    };
    for (const zero_case& k : cases) {
        SCOPED_TRACE(k.what);
        container c;
        c.unpacked_size = k.unpacked_size;
        c.packed_size = k.packed_size;
        c.data = k.data;
        std::string output;
        EXPECT_EQ(decode_packed(packed_bytes(c), &output), k.outcome);
        if (k.outcome == unpack_ok) {
            EXPECT_TRUE(same_bytes(output, k.output));
        }
    }
}

TEST_F(block_decoder, each_member_reads_a_block_header_of_its_own)
{
    // The first member stops inside its block (two of ten codes used), the
    // second begins with its own header; then the first again.
    bit_writer first;
    put_block(first, {literal('a'), literal('b'), literal('a'), literal('b'), literal('a'), literal('b'), literal('a'),
                      literal('b'), literal('a'), literal('b')});
    container one;
    one.name = "ONE.TXT";
    one.unpacked_size = 2;
    one.data = first.bytes();
    bit_writer second;
    put_block(second, {literal('z'), literal('y'), literal('z')});
    container two;
    two.name = "TWO.TXT";
    two.unpacked_size = 3;
    two.data = second.bytes();
    std::string output;
    ASSERT_EQ(decode_packed(packed_bytes(one)), 0);
    ASSERT_EQ(decode_packed(packed_bytes(two), &output), 0);
    EXPECT_EQ(output, "zyz");
    ASSERT_EQ(decode_packed(packed_bytes(one), &output), 0);
    EXPECT_EQ(output, "ab");
}

TEST_F(block_decoder, window_is_written_in_whole_windows)
{
    // 10000 bytes: two full windows and 1808 bytes; the CRC covers them all.
    std::vector<token> tokens = {literal('m'), match(256, 1)};
    while (expand(tokens).size() < 10000) {
        tokens.push_back(match(256, 1));
    }
    bit_writer bits;
    put_block(bits, tokens);
    std::string expected = expand(tokens);
    container c;
    c.unpacked_size = 10000;
    c.data = bits.bytes();
    packed_file_report report;
    ASSERT_EQ(decode_packed(packed_bytes(c), nullptr, &report), 0);
    EXPECT_EQ(report.output_bytes, expected.size());
    EXPECT_EQ(report.running_crc, crc_of(0xFFFF, header_bytes(c) + expected));
}

}  // namespace
