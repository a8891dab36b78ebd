// Decoding tables for canonical prefix codes: a lookup table indexed by the
// next b bits, and tree nodes for the codes longer than b bits.
#pragma once

#include <cstdint>

#include "unpack/unpack_state.h"

// Fills the 2^table_bits entries of table and the nodes of tree from count
// upward for the canonical code of count symbols of the given lengths (0 = the
// symbol does not occur). A code of length L <= table_bits fills the
// 2^(table_bits - L) entries beginning at the code shifted left by
// table_bits - L; the entry of a longer code's first table_bits bits holds
// the tree node where the walk continues.
// 0 when the lengths form a complete prefix code; otherwise
// unpack_incomplete_code, and the table and nodes are left partly filled
// (nothing outside them is written).
int build_code_table(int count, const std::uint8_t* lengths, int table_bits, std::uint16_t* table, code_tree* tree);
