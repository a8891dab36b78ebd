// Decoding tables for canonical prefix codes: a lookup table indexed by the
// next b bits, and tree nodes for the codes longer than b bits.
#pragma once

#include <cstdint>

// Enough nodes for the 510-symbol code (2 x 510 - 1). Node n follows a 0 bit
// to tree_left[n] and a 1 bit to tree_right[n]; a value below the code's
// symbol count is a symbol, one at or above it another node.
constexpr int tree_size = 1019;
extern std::uint16_t tree_left[tree_size];
extern std::uint16_t tree_right[tree_size];

// Fills the 2^table_bits entries of table and the tree nodes from
// symbol_count upward for the canonical code of the given lengths (0 = the
// symbol does not occur). A code of length L <= table_bits fills the
// 2^(table_bits - L) entries beginning at the code shifted left by
// table_bits - L; the entry of a longer code's first table_bits bits holds
// the tree node where the walk continues.
// 0 when the lengths form a complete prefix code; otherwise
// unpack_incomplete_code, and the table and nodes are left partly filled
// (nothing outside them is written).
int build_code_table(int symbol_count, const std::uint8_t* lengths, int table_bits, std::uint16_t* table);
