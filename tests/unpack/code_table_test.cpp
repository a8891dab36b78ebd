// Table construction for canonical prefix codes.
#include "unpack/code_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "unpack/unpack_status.h"

namespace {

code_tree tree;

// The symbols or tree nodes of the entries, and the bits each consumes.
std::vector<int> values_of(const code_entry* table, int size)
{
    std::vector<int> values;
    for (int i = 0; i < size; ++i) {
        values.push_back(static_cast<int>(entry_value(table[i])));
    }
    return values;
}
std::vector<int> lengths_of(const code_entry* table, int size)
{
    std::vector<int> lengths;
    for (int i = 0; i < size; ++i) {
        lengths.push_back(static_cast<int>(entry_length(table[i])));
    }
    return lengths;
}

TEST(code_table, lengths_1_2_3_3_with_a_two_bit_table)
{
    const std::uint8_t lengths[] = {1, 2, 3, 3};
    code_entry table[4] = {};
    ASSERT_EQ(build_code_table(4, lengths, 2, table, &tree), unpack_ok);
    EXPECT_EQ(values_of(table, 4), (std::vector<int>{0, 0, 1, 4}));
    // Each entry consumes its code, or the table's two bits before a walk.
    EXPECT_EQ(lengths_of(table, 4), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(tree.left[4], 2);
    EXPECT_EQ(tree.right[4], 3);
}

TEST(code_table, unused_symbol_and_codes_out_of_symbol_order)
{
    const std::uint8_t lengths[] = {2, 3, 1, 0, 3};
    code_entry table[4] = {};
    ASSERT_EQ(build_code_table(5, lengths, 2, table, &tree), unpack_ok);
    EXPECT_EQ(values_of(table, 4), (std::vector<int>{2, 2, 0, 5}));
    EXPECT_EQ(lengths_of(table, 4), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(tree.left[5], 1);
    EXPECT_EQ(tree.right[5], 4);
}

TEST(code_table, two_one_bit_codes_fill_halves_without_nodes)
{
    const std::uint8_t lengths[] = {1, 1};
    code_entry table[256];
    tree.left[2] = 0xBEEF;
    ASSERT_EQ(build_code_table(2, lengths, 8, table, &tree), unpack_ok);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(table[i], make_entry(i < 128 ? 0 : 1, 1)) << i;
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
    std::vector<code_entry> table(4096);
    ASSERT_EQ(build_code_table(510, lengths.data(), 12, table.data(), &tree), unpack_ok);
    EXPECT_EQ(table[0], make_entry(0, 1));        // 0...
    EXPECT_EQ(table[0xFFE], make_entry(11, 12));  // 1111 1111 1110: length 12
    unsigned node = entry_value(table[0xFFF]);
    ASSERT_GE(node, 510u);
    EXPECT_EQ(entry_length(table[0xFFF]), 12u);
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

// Random complete codes (a leaf split in two, again and again, no deeper
// than 20 bits): every symbol's canonical code, looked up in the table and
// walked in the tree bit by bit, gives the symbol back, and the entry says
// how many bits the lookup consumes.
TEST(code_table, every_canonical_code_finds_its_symbol)
{
    std::uint32_t seed = 12345;
    auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const int table_widths[] = {8, 12};
    for (int round = 0; round < 40; ++round) {
        int count = round % 2 == 0 ? 19 : 510;
        int table_bits = table_widths[round % 2];
        std::vector<int> leaves{0};
        int limit = 2 + static_cast<int>(next_random() % static_cast<unsigned>(count - 1));
        while (static_cast<int>(leaves.size()) < limit) {
            std::size_t pick = next_random() % leaves.size();
            if (leaves[pick] == 20) {
                continue;
            }
            leaves[pick] += 1;
            leaves.push_back(leaves[pick]);
        }
        std::vector<std::uint8_t> lengths(static_cast<std::size_t>(count), 0);
        for (int length : leaves) {
            std::size_t symbol;
            do {
                symbol = next_random() % lengths.size();
            } while (lengths[symbol] != 0);
            lengths[symbol] = static_cast<std::uint8_t>(length);
        }
        std::vector<code_entry> table(std::size_t{1} << table_bits);
        ASSERT_EQ(build_code_table(count, lengths.data(), table_bits, table.data(), &tree), unpack_ok) << round;
        // The canonical codes: by length, then by symbol.
        unsigned code = 0;
        int last_length = 1;
        for (int length = 1; length <= 20; ++length) {
            for (int symbol = 0; symbol < count; ++symbol) {
                if (lengths[static_cast<std::size_t>(symbol)] != length) {
                    continue;
                }
                code <<= length - last_length;
                last_length = length;
                unsigned index = length <= table_bits ? code << (table_bits - length) : code >> (length - table_bits);
                code_entry entry = table[index];
                unsigned found = entry_value(entry);
                if (length <= table_bits) {
                    EXPECT_EQ(entry_length(entry), static_cast<unsigned>(length)) << round << " " << symbol;
                } else {
                    EXPECT_EQ(entry_length(entry), static_cast<unsigned>(table_bits)) << round << " " << symbol;
                    for (int bit = length - table_bits - 1; bit >= 0 && found >= static_cast<unsigned>(count); --bit) {
                        found = ((code >> bit) & 1) != 0 ? tree.right[found] : tree.left[found];
                    }
                }
                EXPECT_EQ(found, static_cast<unsigned>(symbol)) << round << " length " << length;
                ++code;
            }
        }
    }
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
        std::vector<code_entry> table(256, 0xAAAA);
        EXPECT_EQ(build_code_table(static_cast<int>(c.lengths.size()), c.lengths.data(), 8, table.data(), &tree),
                  unpack_incomplete_code)
            << c.what;
    }
}

}  // namespace
