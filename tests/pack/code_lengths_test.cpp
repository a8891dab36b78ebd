// Code lengths: never above the limit, always a complete prefix code (the
// reader's table construction descends without end on an incomplete one),
// and canonical codes in the reader's order.
#include <gtest/gtest.h>

#include <functional>
#include <queue>
#include <random>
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

// The cost of an optimal unlimited code, the sum of the weights of the
// nodes a textbook Huffman construction merges, and the height of its tree.
struct optimal_code {
    uint64_t cost = 0;
    uint64_t height = 0;
};
optimal_code huffman_code(const std::vector<uint32_t>& freqs)
{
    using node = std::pair<uint64_t, uint64_t>;  // weight, height
    std::priority_queue<node, std::vector<node>, std::greater<>> q;
    for (uint32_t f : freqs) {
        if (f) {
            q.push({f, 0});
        }
    }
    optimal_code code;
    while (q.size() > 1) {
        const node a = q.top();
        q.pop();
        const node b = q.top();
        q.pop();
        code.cost += a.first + b.first;
        q.push({a.first + b.first, std::max(a.second, b.second) + 1});
    }
    code.height = q.top().second;
    return code;
}

TEST(code_lengths, codes_within_the_limit_cost_what_an_optimal_code_costs)
{
    std::mt19937 random(7);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> freqs(2 + random() % 400);
        const int skew = static_cast<int>(random() % 12);
        for (uint32_t& f : freqs) {
            f = random() % 3 == 0 ? 0 : 1 + (random() >> (20 + skew * random() % 12)) % 70000;
        }
        freqs[random() % freqs.size()] = 1 + random() % 5;
        freqs[random() % freqs.size()] = 1 + random() % 5;
        std::vector<uint8_t> lengths(freqs.size());
        qnpack::limited_code_lengths(freqs, 16, lengths);
        uint64_t cost = 0;
        for (std::size_t s = 0; s < freqs.size(); ++s) {
            EXPECT_EQ(lengths[s] == 0, freqs[s] == 0);
            EXPECT_LE(lengths[s], 16);
            cost += uint64_t{freqs[s]} * lengths[s];
        }
        EXPECT_EQ(kraft_units(lengths, 16), uint64_t{1} << 16) << "round " << round;
        const optimal_code best = huffman_code(freqs);
        if (best.height <= 16) {
            EXPECT_EQ(cost, best.cost) << "round " << round;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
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
