// The block decoder: the compressed data of the current member, LZ77 over a
// 4096-byte window with three Huffman codes sent at the start of each block,
// decoded into the state's sink. The state's lengths, tables, tree,
// block_codes_left, decode_window and output_bytes are this unit's
// (unpack_state.h).
#pragma once

#include <cstdint>

#include "unpack/unpack_state.h"

// Decodes the member: allocates the window, starts the bit input, produces
// unpacked_size bytes (or a little more, when the last match runs past it)
// and writes them through write_output; frees the window. A failure is
// recorded in member_status and ends the member at once.
void decode_member(unpack_state* s);

// Reads the lengths of the length code (length_code_count symbols,
// length_code_count_bits counts, zero run after zero_run_position lengths)
// or the distance code (distance_code_count, distance_code_count_bits,
// zero_run_after no_zero_run) into aux_lengths and builds aux_table.
constexpr int no_zero_run = -1;
void read_aux_lengths(unpack_state* s, int count, int count_bits, int zero_run_after);

// Reads the symbol code's lengths, coded with the length code, into
// symbol_lengths and builds symbol_table.
void read_symbol_lengths(unpack_state* s);

// Advances the running CRC over the bytes and writes them to the sink in
// one write (nothing is written while decoding for a test).
void write_output(unpack_state* s, const std::uint8_t* bytes, unsigned count);
