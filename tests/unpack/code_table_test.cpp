// Table construction for canonical prefix codes.
#include "unpack/code_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "unpack/unpack_status.h"

namespace {

code_tree tree;

TEST(code_table, lengths_1_2_3_3_with_a_two_bit_table)
{
    const std::uint8_t lengths[] = {1, 2, 3, 3};
    std::uint16_t table[4] = {};
    ASSERT_EQ(build_code_table(4, lengths, 2, table, &tree), unpack_ok);
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{0, 0, 1, 4}));
    EXPECT_EQ(tree.left[4], 2);
    EXPECT_EQ(tree.right[4], 3);
}

TEST(code_table, unused_symbol_and_codes_out_of_symbol_order)
{
    const std::uint8_t lengths[] = {2, 3, 1, 0, 3};
    std::uint16_t table[4] = {};
    ASSERT_EQ(build_code_table(5, lengths, 2, table, &tree), unpack_ok);
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{2, 2, 0, 5}));
    EXPECT_EQ(tree.left[5], 1);
    EXPECT_EQ(tree.right[5], 4);
}

TEST(code_table, two_one_bit_codes_fill_halves_without_nodes)
{
    const std::uint8_t lengths[] = {1, 1};
    std::uint16_t table[256];
    tree.left[2] = 0xBEEF;
    ASSERT_EQ(build_code_table(2, lengths, 8, table, &tree), unpack_ok);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[i], i < 128 ? 0 : 1) << i;
    }
    EXPECT_EQ(tree.left[2], 0xBEEF);
}

TEST(code_table, codes_of_16_bits_walk_nodes_below_the_table)
{
    // Lengths 1, 2, ..., 15, 16, 16: the last codes are 15 and 16 one bits
    // followed by a 0 and by a 1.
    std::vector<std::uint8_t> lengths(510, 0);
    for (int s = 0; s < 16; ++s) {
        lengths[static_cast<std::size_t>(s)] = static_cast<std::uint8_t>(s + 1);
    }
    lengths[16] = 16;
    std::vector<std::uint16_t> table(4096);
    ASSERT_EQ(build_code_table(510, lengths.data(), 12, table.data(), &tree), unpack_ok);
    EXPECT_EQ(table[0], 0);       // 0...
    EXPECT_EQ(table[0xFFE], 11);  // 1111 1111 1110: length 12
    unsigned node = table[0xFFF];
    ASSERT_GE(node, 510u);
    // Four nodes at depths 12 to 15, each with the next shorter code on its
    // 0 side: 1110 after the twelve ones is symbol 15, 111 then a node.
    unsigned walk = node;
    const int bits[] = {1, 1, 1, 0};
    for (int bit : bits) {
        walk = bit ? tree.right[walk] : tree.left[walk];
    }
    EXPECT_EQ(walk, 15u);
    EXPECT_EQ(tree.left[node], 12u);
    walk = tree.right[tree.right[tree.right[node]]];
    EXPECT_GE(walk, 510u);
    EXPECT_EQ(tree.left[walk], 15u);
    EXPECT_EQ(tree.right[walk], 16u);
}

struct bad_lengths {
    const char* what;
    std::vector<std::uint8_t> lengths;
};

TEST(code_table, lengths_that_are_no_complete_prefix_code_are_refused)
{
    const bad_lengths cases[] = {
        {"no symbol at all", {0, 0, 0, 0}},
        {"a single symbol of length 1", {0, 1, 0, 0}},
        {"a hole at length 3", {1, 2, 3, 0}},
        {"over-full", {1, 1, 1, 0}},
        {"longer than the length fields allow",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 21}},
    };
    for (const bad_lengths& c : cases) {
        std::vector<std::uint16_t> table(256, 0xAAAA);
        EXPECT_EQ(build_code_table(static_cast<int>(c.lengths.size()), c.lengths.data(), 8, table.data(), &tree),
                  unpack_incomplete_code)
            << c.what;
    }
}

}  // namespace
