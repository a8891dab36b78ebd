// Decoding tables for canonical prefix codes: a lookup table indexed by the
// next b bits, and tree nodes for the codes longer than b bits.
#pragma once

#include <cstdint>

#include "unpack/unpack_state.h"

// A table entry (code_entry, unpack_state.h) holds, from entry_value_shift
// up, a symbol or (a value at or above the code's symbol count) a tree
// node, and in its low bits how many bits the lookup consumes: the code's
// length (0 for the code of a single symbol), or the table's width for a
// tree node. One load gives both, so no second lookup waits on the first,
// and entries compare in the order of their values.
constexpr int entry_value_shift = 16;
// The low byte: consuming a length needs no masking of its own.
constexpr code_entry entry_length_mask = 0xFF;

constexpr code_entry make_entry(unsigned value, unsigned length)
{
    return value << entry_value_shift | length;
}
constexpr unsigned entry_value(code_entry entry)
{
    return entry >> entry_value_shift;
}
constexpr std::uint8_t entry_length(code_entry entry)
{
    return static_cast<std::uint8_t>(entry & entry_length_mask);
}

// Fills the 2^table_bits entries of table and the nodes of tree from count
// upward for the canonical code of count symbols of the given lengths (0 = the
// symbol does not occur). A code of length L <= table_bits fills the
// 2^(table_bits - L) entries beginning at the code shifted left by
// table_bits - L; the entry of a longer code's first table_bits bits holds
// the tree node where the walk continues. Tree nodes are numbered in the
// order a depth-first walk meets them (0 child first, a node before its
// children).
// 0 when the lengths form a complete prefix code; otherwise
// unpack_incomplete_code, and the table and nodes are left partly filled
// (nothing outside them is written).
int build_code_table(int count, const std::uint8_t* lengths, int table_bits, code_entry* table, code_tree* tree);

// Fills every entry of a table built as above for a single-symbol code:
// the symbol, consuming no bits.
void fill_single_symbol(code_entry* table, int table_bits, unsigned symbol);
