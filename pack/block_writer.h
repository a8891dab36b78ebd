// One block of the compressed data: its three code headers and its codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/format.h"

namespace qnpack {

// How one block's codes are sent; made by plan_block, used by write_block.
struct block_plan {
    std::array<uint8_t, symbol_count> symbol_lengths{};
    std::array<uint8_t, distance_code_count> distance_lengths{};
    std::array<uint8_t, length_code_count> length_code_lengths{};
    int single_symbol = -1;       // the symbol code's one symbol, or -1
    int single_distance = -1;     // the distance code's one class, or -1
    int single_length_code = -1;  // the length code's one symbol, or -1
    // The symbol-code lengths as length-code symbols, each with its run bits.
    struct run_item {
        uint8_t symbol;
        uint8_t extra_bits;
        uint16_t extra;
    };
    std::vector<run_item> runs;
    uint64_t bits = 0;  // size of the whole block, header included
};

// Chooses the codes for a block of 1 to 65535 tokens and counts its bits.
// thorough: also weigh flatter codes against their cheaper headers (the
// plan that is written); without it, the plain optimal code (for comparing
// block boundaries).

// Sends the block planned for these tokens.
void write_block(const block_plan& plan, std::span<const token> tokens, bit_writer& out);

// Symbol and distance-class frequencies of a run of tokens.
struct token_histogram {
    std::array<uint32_t, symbol_count> symbols{};
    std::array<uint32_t, distance_code_count> distances{};
    void add(token t, int sign = 1)
    {
        symbols[t.symbol] += static_cast<uint32_t>(sign);
        if (is_match(t)) {
            distances[distance_class(t.offset)] += static_cast<uint32_t>(sign);
        }
    }
    // Adds the counts of other tokens.
    void add(const token_histogram& other);
    // Takes away the counts of a part of the tokens counted.
    void remove(const token_histogram& part);
};

// The histogram of a run of tokens.
token_histogram histogram_of(std::span<const token> tokens);

void plan_block(std::span<const token> tokens, block_plan& plan, bool thorough = true);
// The same from the histogram of the block's tokens.
void plan_block(const token_histogram& histogram, block_plan& plan, bool thorough = true);

// The bits of the block with this histogram under its plain optimal code
// (plan_block without thorough).
uint64_t exact_bits(const token_histogram& histogram);

// A fast estimate of plan_block's bit counts of two blocks made of a run of
// tokens whose histogram is whole: the first with the histogram left, the
// second with the rest.
double estimate_split_bits(const token_histogram& left, const token_histogram& whole);

}  // namespace qnpack
