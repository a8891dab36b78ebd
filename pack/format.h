// The compressed data as the packer sees it: the format's numbers come from
// the decoder's own unpack/packed_format.h, so that both sides read one
// definition; here are the packer's tokens and the helpers over them.
#pragma once

#include <bit>
#include <cstdint>

#include "unpack/packed_format.h"

namespace qnpack {

// The format's names, reachable as qnpack:: names too.
using ::distance_code_count;
using ::length_code_count;
using ::max_block_codes;
using ::max_code_length;
using ::max_match;
using ::min_match;
using ::symbol_count;
using ::window_size;

// One step of the LZ77 parse: a literal (symbol below literal_count) or a
// match of length symbol - match_length_bias that starts offset + 1 bytes
// back.
struct token {
    uint16_t symbol;
    uint16_t offset;
};

constexpr int match_symbol(int length)
{
    return length + match_length_bias;
}
constexpr int match_length(int symbol)
{
    return symbol - match_length_bias;
}
constexpr bool is_match(token t)
{
    return t.symbol >= literal_count;
}

// Class 0 is offset 0; class k holds offsets 2^(k-1)..2^k-1 and sends k-1
// extra bits after its code.
constexpr int distance_class(unsigned offset)
{
    return std::bit_width(offset);
}
constexpr int distance_extra_bits(int cls)
{
    return cls > 1 ? cls - 1 : 0;
}

}  // namespace qnpack
