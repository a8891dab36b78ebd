// Bit input: the compressed data of the current member as a stream of bits,
// most significant bit of each byte first, read from packed_stream and
// never more than packed_size bytes of it.
#pragma once

#include <cstdint>

// The next 16 unconsumed bits, the first of them in bit 15.
extern std::uint16_t bit_buffer;
// The bits of the last byte read that have not entered bit_buffer yet,
// left-aligned, and how many of them there are (0 to 8).
extern std::uint8_t pending_byte;
extern std::uint8_t pending_bits;
// Compressed bytes that may still be read; the container sets it to the
// member's packed_size. Once it is 0 every further byte is taken as 0.
extern std::uint32_t packed_bytes_left;
// Zero bytes taken in after the budget ran out. They are look-ahead until a
// code consumes them (see bits_overrun).
extern std::uint32_t bytes_past_budget;

// Starts the bit input for a member: clears the state and reads the first
// 16 bits (fewer real ones when packed_bytes_left is smaller).
void init_bits();

// Drops the top n bits of bit_buffer and appends the next n bits of the
// data at the bottom; n may be above 8 (up to 17). The end of packed_stream
// before the budget is spent records unpack_truncated_data.
void fill_bits(unsigned n);

// The top n bits of bit_buffer (n 0 to 16; 0 when n is 0), then consumed.
unsigned get_bits(unsigned n);

// True once bits past the member's packed_size have been consumed, not
// merely looked at: an intact member never needs them.
bool bits_overrun();
