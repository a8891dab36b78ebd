// Turning a segment of input into literals and matches.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/pack/format.h"
#include "tools/pack/match_finder.h"

namespace qnpack {

// The bytes being parsed: absolute positions [begin, end) of the segment,
// data_end the end of what the finder may hash (bytes after the segment
// may be read to hash positions near its end).
struct segment {
    uint32_t begin;
    uint32_t end;
    uint32_t data_end;
    const uint8_t* bytes;  // the byte at position begin
};

// Greedy parse (lazy = false) or lazy parse that defers a match by one byte
// when the next position starts a longer one. Appends to tokens.
void parse_lazy(match_finder& finder, const segment& seg, bool lazy, int nice_length, std::vector<token>& tokens);

// Bit prices of symbols and distances for the optimal parse.
struct price_model {
    std::array<float, symbol_count> symbol{};
    std::array<float, distance_code_count> distance{};  // code plus extra bits
    // A neutral model for a segment with no statistics yet.
    void set_initial(const uint8_t* bytes, std::size_t count);
    // Prices from the tokens of an earlier parse.
    void set_from_tokens(const std::vector<token>& tokens);
};

// Optimal parse of a segment: collects every position's matches once, then
// runs `passes` shortest-path passes, each priced by the tokens of the pass
// before (the first by `model`). Replaces tokens; leaves model set from the
// final parse.
void parse_optimal(tree_match_finder& finder, const segment& seg, int nice_length, int passes, price_model& model,
                   std::vector<token>& tokens);

}  // namespace qnpack
