// The block decoder: the compressed data of the current member, LZ77 over a
// 4096-byte window with three Huffman codes sent at the start of each block,
// decoded into output_stream.
#pragma once

#include <cstdint>

#include "unpack/packed_format.h"

// Lookup-table widths: a code no longer than this is found by one lookup.
constexpr int symbol_table_bits = 12;
constexpr int aux_table_bits = 8;  // the length code and the distance code

extern std::uint8_t symbol_lengths[symbol_count];
extern std::uint16_t symbol_table[1 << symbol_table_bits];
// Shared by the length code and the distance code (the larger of the two).
extern std::uint8_t aux_lengths[length_code_count];
extern std::uint16_t aux_table[1 << aux_table_bits];
extern std::uint16_t block_codes_left;
extern std::uint8_t* decode_window;
// Bytes handed to write_output for the current member (beyond
// unpacked_size when the last match runs past it).
extern std::uint64_t output_bytes;

// Decodes the member: allocates the window, starts the bit input, produces
// unpacked_size bytes (or a little more, see above) and writes them through
// write_output; frees the window. A failure is recorded in member_status and
// ends the member at once.
void decode_member();

// The next symbol of the symbol code (0 to 509), reading a new block header
// first when the block is used up. 0 after a failure in the header.
unsigned decode_symbol();

// The next match offset (0 to 4095): the distance minus one.
unsigned decode_distance();

// Reads the lengths of the length code (length_code_count symbols,
// length_code_count_bits counts, zero run after zero_run_position lengths)
// or the distance code (distance_code_count, distance_code_count_bits,
// zero_run_after no_zero_run) into aux_lengths and builds aux_table.
constexpr int no_zero_run = -1;
void read_aux_lengths(int count, int count_bits, int zero_run_after);

// Reads the symbol code's lengths, coded with the length code, into
// symbol_lengths and builds symbol_table.
void read_symbol_lengths();

// Advances the running CRC over the bytes and writes them to output_stream
// in one write (nothing is written while decoding for a test).
void write_output(const std::uint8_t* bytes, unsigned count);
