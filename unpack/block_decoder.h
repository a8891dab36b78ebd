// The block decoder: the compressed data of the current member, LZ77 over a
// 4096-byte window with three Huffman codes sent at the start of each block,
// decoded into output_stream.
#pragma once

#include <cstdint>

constexpr int window_size = 4096;
constexpr int symbol_count = 510;       // 0..255 literals, 256..509 matches of 3..256
constexpr int length_code_count = 19;   // codes the symbol code's lengths
constexpr int distance_code_count = 13; // distance classes 0..12

extern std::uint8_t symbol_lengths[symbol_count];
extern std::uint16_t symbol_table[4096];
extern std::uint8_t aux_lengths[length_code_count];
extern std::uint16_t aux_table[256];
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

// Reads the lengths of the length code (19 symbols, 5-bit counts, zero run
// after 3 lengths) or the distance code (13, 4, zero_run_after
// no_zero_run) into aux_lengths and builds aux_table.
constexpr int no_zero_run = -1;
void read_aux_lengths(int count, int count_bits, int zero_run_after);

// Reads the symbol code's lengths, coded with the length code, into
// symbol_lengths and builds symbol_table.
void read_symbol_lengths();

// Advances the running CRC over the bytes and writes them to output_stream
// in one write (nothing is written while decoding for a test).
void write_output(const std::uint8_t* bytes, unsigned count);
