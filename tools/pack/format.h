// Constants of the compressed data the installer decodes: LZ77 over a
// 4096-byte window with three Huffman codes per block.
#pragma once

#include <bit>
#include <cstdint>

namespace qnpack {

constexpr int window_size = 4096;
constexpr int min_match = 3;
constexpr int max_match = 256;
constexpr int symbol_count = 510;          // 256 literals, then lengths 3..256
constexpr int distance_classes = 13;       // offsets 0..4095 in power-of-two classes
constexpr int length_code_symbols = 19;    // codes the symbol-code lengths
constexpr int max_code_length = 16;        // the reader's tables and trees reach 16 bits
constexpr int max_block_codes = 65535;     // a block-size field of 0 would mean 65536

// One step of the LZ77 parse: a literal (symbol below 256) or a match of
// length symbol - 253 that starts offset + 1 bytes back.
struct token {
    uint16_t symbol;
    uint16_t offset;
};

constexpr int match_symbol(int length) { return length + 253; }
constexpr int match_length(int symbol) { return symbol - 253; }
constexpr bool is_match(token t) { return t.symbol >= 256; }

// Class 0 is offset 0; class k holds offsets 2^(k-1)..2^k-1 and sends k-1
// extra bits after its code.
constexpr int distance_class(unsigned offset) { return std::bit_width(offset); }
constexpr int distance_extra_bits(int cls) { return cls > 1 ? cls - 1 : 0; }

}  // namespace qnpack
