// Turning a segment of input into literals and matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/format.h"
#include "pack/match_finder.h"

namespace qnpack {

struct block_plan;
struct token_histogram;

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
    // Prices from a block's codes and the histogram h they were made for:
    // each symbol its code length and a share of the header.
    void set_from_plan(const block_plan& plan, const token_histogram& h);
};

// The matches of every position of a segment, found once for all the
// passes of the optimal parse, with the segment's bytes: all the parse
// needs, so that it can run while the finder goes on to the next segment.
struct segment_matches {
    std::vector<uint8_t> bytes;
    std::vector<match> matches;   // the matches of position i: [first[i], first[i + 1])
    std::vector<uint32_t> first;  // one more than there are bytes
};

// Finds the matches of every position of seg for the optimal parse; a match
// of nice_length or more is taken as it stands, and the positions it
// covers are not searched. Replaces found.
void collect_matches(tree_match_finder& finder, const segment& seg, int nice_length, segment_matches& found);

// Optimal parse of a segment from its matches: `passes` shortest-path
// passes, each priced by the tokens of the pass before (the first by
// `model`). Replaces tokens; leaves model set from the final parse.
void parse_optimal(const segment_matches& found, int passes, price_model& model, std::vector<token>& tokens);

// Splits the tokens of an optimal parse of found into blocks and parses
// each block's bytes again, priced by the block's own codes; `rounds` times.
// starts: where the blocks of the last round begin (token indices, the
// first 0), neighbours that cost less as one joined; empty when rounds is 0.
void parse_by_blocks(const segment_matches& found, int rounds, std::vector<token>& tokens,
                     std::vector<std::size_t>& starts);

}  // namespace qnpack
