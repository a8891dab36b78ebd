// The optimal parse of one segment, and its second round over each block:
// the tokens replayed as the decoder would must give the segment's bytes
// back, every match within the window and the format's lengths.
#include <gtest/gtest.h>

#include <random>

#include "pack/block_splitter.h"
#include "pack/block_writer.h"
#include "pack/match_finder.h"
#include "pack/parser.h"
#include "pack_helpers.h"

namespace {

using qnpack::token;

// Random literals, then text of a few words with copies far back, then the
// literals again 4096 bytes later, then runs longer than the longest
// match: blocks of very different statistics side by side, so that block
// boundaries fall between long matches and the second round must keep each
// match inside its block.
bytes changing_input()
{
    std::mt19937 random(77);
    bytes data;
    for (int i = 0; i < 4096; ++i) {
        data.push_back(static_cast<uint8_t>(random()));
    }
    const char* words[] = {"parse ", "block ", "price ", "code ", "length ", "\r\n"};
    while (data.size() < 30000) {
        for (const char* c = words[random() % 6]; *c != '\0'; ++c) {
            data.push_back(static_cast<uint8_t>(*c));
        }
    }
    data.insert(data.end(), data.end() - 4096, data.end());  // a copy the whole window back
    for (int run = 0; run < 40; ++run) {
        data.insert(data.end(), 200 + random() % 400, static_cast<uint8_t>('a' + run % 3));
        data.push_back(static_cast<uint8_t>(random()));
    }
    return data;
}

struct parse_case {
    const char* label;
    bytes data;
};

std::vector<parse_case> parse_cases()
{
    std::vector<parse_case> cases;
    for (const char* label : {"one byte", "4097 bytes", "runs longer than 256", "repeat at distance 4096",
                              "several blocks of literals", "one repeated byte", "two symbols", "skewed frequencies"}) {
        bytes data = stress_input_named(label);
        // One segment: at most 65535 bytes.
        data.resize(std::min<std::size_t>(data.size(), qnpack::max_block_codes));
        cases.push_back({label, data});
    }
    cases.push_back({"changing statistics", changing_input()});
    return cases;
}

// The segment's bytes from the tokens; false (with a reason) where a token
// breaks the format or reaches before the start.
bool replay(const std::vector<token>& tokens, bytes& out, std::string& reason)
{
    out.clear();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const token t = tokens[i];
        if (!qnpack::is_match(t)) {
            out.push_back(static_cast<uint8_t>(t.symbol));
            continue;
        }
        const int length = qnpack::match_length(t.symbol);
        const std::size_t distance = std::size_t{t.offset} + 1;
        if (length < qnpack::min_match || length > qnpack::max_match || distance > qnpack::window_size ||
            distance > out.size()) {
            reason = "token " + std::to_string(i) + ": length " + std::to_string(length) + ", distance " +
                     std::to_string(distance) + " after " + std::to_string(out.size()) + " bytes";
            return false;
        }
        for (int k = 0; k < length; ++k) {
            out.push_back(out[out.size() - distance]);
        }
    }
    return true;
}

// The bits of the tokens sent as blocks from starts on (or as the splitter
// would send them).
uint64_t blocks_bits(const std::vector<token>& tokens, std::vector<std::size_t> starts = {})
{
    uint64_t bits = 0;
    if (starts.empty()) {
        starts = qnpack::split_blocks(tokens);
    }
    qnpack::block_plan plan;
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : tokens.size();
        qnpack::plan_block(std::span<const token>(tokens).subspan(starts[b], end - starts[b]), plan);
        bits += plan.bits;
    }
    return bits;
}

TEST(optimal_parse, tokens_of_every_round_replay_to_the_segment)
{
    for (const parse_case& c : parse_cases()) {
        SCOPED_TRACE(c.label);
        qnpack::tree_match_finder finder(4096);
        finder.set_data(c.data.data(), 0);
        const auto size = static_cast<uint32_t>(c.data.size());
        qnpack::segment_matches found;
        qnpack::collect_matches(finder, {0, size, size, c.data.data()}, qnpack::max_match, found);
        qnpack::price_model model;
        model.set_initial(c.data.data(), c.data.size());
        std::vector<token> tokens;
        qnpack::parse_optimal(found, 2, model, tokens);

        bytes out;
        std::string reason;
        ASSERT_TRUE(replay(tokens, out, reason)) << reason;
        ASSERT_TRUE(out == c.data) << "whole-segment parse, " << out.size() << " bytes";
        const uint64_t before = blocks_bits(tokens);
        std::vector<std::size_t> starts;
        for (int round = 1; round <= 2; ++round) {
            qnpack::parse_by_blocks(found, 1, tokens, starts);
            ASSERT_TRUE(replay(tokens, out, reason)) << "round " << round << ": " << reason;
            ASSERT_TRUE(out == c.data) << "round " << round << ", " << out.size() << " bytes";
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts[0], 0u);
            for (std::size_t b = 1; b < starts.size(); ++b) {
                EXPECT_LT(starts[b - 1], starts[b]) << "block " << b;
            }
            EXPECT_LT(starts.back(), tokens.size());
        }
        // Priced by the codes the blocks are sent with, the rounds gain or
        // lose no more than a little to the guessed header shares.
        EXPECT_LE(blocks_bits(tokens, starts), before + before / 100 + 64);
    }
}

TEST(optimal_parse, rounds_over_no_tokens_leave_none)
{
    qnpack::segment_matches found;
    found.first.assign(1, 0);
    std::vector<token> tokens;
    std::vector<std::size_t> starts{0, 5};
    qnpack::parse_by_blocks(found, 2, tokens, starts);
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(starts.empty());
}

}  // namespace
