// The binary-tree match finder against an exhaustive search of the window.
#include <gtest/gtest.h>

#include <random>

#include "pack/match_finder.h"
#include "pack_helpers.h"

namespace {

// Text of few distinct words with runs, copies far back and random bytes,
// so that matches of every length and distance occur.
bytes mixed_input()
{
    std::mt19937 random(2024);
    const char* words[] = {"tree ", "node ", "match ", "window ", "tr", "ee", " "};
    bytes data;
    while (data.size() < 12000) {
        const unsigned kind = random() % 10;
        if (kind < 6) {
            for (const char* c = words[random() % 7]; *c != '\0'; ++c) {
                data.push_back(static_cast<uint8_t>(*c));
            }
        } else if (kind < 7) {
            data.insert(data.end(), random() % 300, 'a');
        } else if (kind < 9 && data.size() > 5000) {
            const std::size_t from = data.size() - 4000 - random() % 96;
            const std::size_t length = 3 + random() % 300;
            for (std::size_t k = 0; k < length; ++k) {
                data.push_back(data[from + k]);
            }
        } else {
            data.push_back(static_cast<uint8_t>(random()));
        }
    }
    return data;
}

TEST(tree_match_finder, finds_the_longest_match_an_exhaustive_search_finds)
{
    const bytes data = mixed_input();
    qnpack::tree_match_finder tree(1 << 20);
    tree.set_data(data.data(), 0);
    std::vector<qnpack::match> found;
    for (uint32_t pos = 0; pos < data.size(); ++pos) {
        const int readable = static_cast<int>(std::min<std::size_t>(qnpack::max_match, data.size() - pos));
        // The segment may end before the bytes do: matches are cut to it.
        const int avail = pos % 7 == 0 ? std::min(readable, 10) : readable;
        found.clear();
        const int longest = tree.find(pos, avail, readable, found);

        int expected = 0;
        int nearest = -1;
        for (uint32_t back = 1; back <= qnpack::window_size && back <= pos; ++back) {
            int len = 0;
            while (len < avail && data[pos - back + len] == data[pos + len]) {
                ++len;
            }
            if (len >= qnpack::min_match && len > expected) {
                expected = len;
                nearest = static_cast<int>(back - 1);
            }
        }
        ASSERT_EQ(longest, expected) << "at " << pos;
        if (expected == 0) {
            continue;
        }
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back().length, expected) << "at " << pos;
        EXPECT_EQ(found.back().offset, nearest) << "at " << pos;
        // Every match reported is real, each longer than the one before.
        int previous = 0;
        for (const qnpack::match& m : found) {
            ASSERT_GT(m.length, previous);
            ASSERT_LE(m.offset + 1u, pos);
            for (int k = 0; k < m.length; ++k) {
                ASSERT_EQ(data[pos - m.offset - 1 + k], data[pos + k]) << "at " << pos;
            }
            previous = m.length;
        }
    }
}

}  // namespace
