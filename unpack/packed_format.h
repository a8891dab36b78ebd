// The packed file format: a container holding one member, and the member's
// compressed data. The installer's decoder reads it and the packer writes
// it; every number of the format that both sides need stands here once.
//
// A packed file, all numbers little-endian:
//   size word      header_size (0: no member follows)
//   member header  header_size bytes, fields at the offsets below, the name
//                  from member_name_offset to the end of the header
//   trailer word   a check word: the member CRC (header bytes, then the
//                  unpacked data), or 0 when the packer records none
//   extensions     records of a length word L (never 0) and L + 2 bytes;
//                  a zero word ends them
//   data           packed_size bytes of blocks, read most significant bit
//                  of each byte first (block_decoder.cpp has the bit map)
#pragma once

// --- The member header ---
constexpr int packed_size_offset = 8;     // 32 bits: bytes of compressed data
constexpr int unpacked_size_offset = 12;  // 32 bits: bytes of the member's file
constexpr int word_16_offset = 16;        // 16 bits: the other place a check word may stand
constexpr int member_name_offset = 18;    // the fixed fields end here

// The member CRC: CRC-16 in its reflected form (polynomial 0x1021 as
// 0x8408), started at crc_start, with no final exclusive-or.
constexpr unsigned crc_polynomial = 0x8408;
constexpr unsigned crc_start = 0xFFFF;

// --- The compressed data: LZ77 with three prefix codes per block ---
constexpr int window_size = 4096;  // a match reaches at most this far back
constexpr int min_match = 3;
constexpr int max_match = 256;

// The symbol code: literals, then one symbol per match length.
constexpr int literal_count = 256;                                       // symbols 0..255: the bytes
constexpr int match_length_bias = literal_count - min_match;             // 253: symbol - 253 = length
constexpr int symbol_count = literal_count + max_match - min_match + 1;  // 510
// The distance code: offset classes 0..12 (class 0 is offset 0; class k
// holds offsets 2^(k-1) to 2^k - 1 and is followed by k - 1 bits).
constexpr int distance_code_count = 13;
// The length code, which sends the symbol code's lengths.
constexpr int length_code_count = 19;
// No code is longer; the decoder looks at 16 bits at a time.
constexpr int max_code_length = 16;

// --- Field widths of a block header ---
constexpr int block_size_bits = 16;     // codes of the symbol code in the block
constexpr int max_block_codes = 65535;  // the largest size a writer sends
constexpr int length_code_count_bits = 5;
constexpr int symbol_count_bits = 9;
constexpr int distance_code_count_bits = 4;
// A count of 0 is followed by one symbol in the same width: the code has that
// single symbol and its codes take no bits.

// A length of the length or distance code: aux_length_bits bits, and when
// they hold aux_length_escape, a row of 1 bits ended by a 0 bit, each 1
// adding one to the length.
constexpr int aux_length_bits = 3;
constexpr int aux_length_escape = 7;
// Length code only: after its zero_run_position-th length, a
// zero_run_count_bits count of further zero lengths.
constexpr int zero_run_position = 3;
constexpr int zero_run_count_bits = 2;

// Symbols of the length code: 0 one zero length; 1 a run of short_run_min
// plus short_run_bits bits of zeros; 2 a run of long_run_min plus
// long_run_bits bits of zeros; from first_length_symbol on the length
// symbol - 2 (1 to 16).
constexpr int single_zero_symbol = 0;
constexpr int short_zero_run_symbol = 1;
constexpr int long_zero_run_symbol = 2;
constexpr int first_length_symbol = 3;
constexpr int short_run_min = 3;
constexpr int short_run_bits = 4;
constexpr int long_run_min = 20;
constexpr int long_run_bits = 9;
static_assert(length_code_count == first_length_symbol + max_code_length, "lengths 1..16 after the runs");
