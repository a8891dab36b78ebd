// Code lengths: never above the limit, always a complete prefix code (the
// reader's table construction descends without end on an incomplete one),
// and canonical codes in the reader's order.
#include <gtest/gtest.h>

#include <vector>

#include "pack/code_lengths.h"

namespace {

// Sum of 2^(limit - length) over the used symbols: 2^limit exactly for a
// complete code.
uint64_t kraft_units(const std::vector<uint8_t>& lengths, int limit)
{
    uint64_t sum = 0;
    for (uint8_t len : lengths) {
        if (len) {
            sum += uint64_t{1} << (limit - len);
        }
    }
    return sum;
}

TEST(code_lengths, fibonacci_frequencies_are_limited_to_16_and_stay_complete)
{
    // Unlimited Huffman lengths of these frequencies would reach 29.
    std::vector<uint32_t> freqs(30);
    freqs[0] = freqs[1] = 1;
    for (std::size_t i = 2; i < freqs.size(); ++i) {
        freqs[i] = freqs[i - 1] + freqs[i - 2];
    }
    for (int limit : {16, 12, 5}) {
        std::vector<uint8_t> lengths(freqs.size());
        qnpack::limited_code_lengths(freqs, limit, lengths);
        for (uint8_t len : lengths) {
            EXPECT_GE(len, 1);
            EXPECT_LE(len, limit);
        }
        EXPECT_EQ(kraft_units(lengths, limit), uint64_t{1} << limit) << "limit " << limit;
    }
}

TEST(code_lengths, unused_symbols_get_no_code_and_small_cases_are_exact)
{
    const struct {
        std::vector<uint32_t> freqs;
        std::vector<uint8_t> lengths;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},       {{0, 7, 0}, {0, 1, 0}},           {{3, 0, 5}, {1, 0, 1}},
        {{1, 1, 2, 4}, {3, 3, 2, 1}}, {{10, 10, 10, 10}, {2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> lengths(c.freqs.size());
        qnpack::limited_code_lengths(c.freqs, 16, lengths);
        EXPECT_EQ(lengths, c.lengths);
    }
}

// The reader's own example: lengths 2, 3, 1, 0, 3 give symbol 2 the code 0,
// symbol 0 the code 10, symbols 1 and 4 the codes 110 and 111.
TEST(code_lengths, canonical_codes_follow_length_then_symbol_order)
{
    const std::vector<uint8_t> lengths = {2, 3, 1, 0, 3};
    std::vector<uint16_t> codes(lengths.size());
    qnpack::canonical_codes(lengths, codes);
    EXPECT_EQ(codes, (std::vector<uint16_t>{0b10, 0b110, 0b0, 0, 0b111}));
}

}  // namespace
