// Bit input: the compressed data of the current member as a stream of bits,
// most significant bit of each byte first, read from the state's source and
// never more than packed_size bytes of it. The state's bit_buffer,
// bit_count, packed_bytes_left, input_buffer and the counts of zero bytes
// are this unit's (unpack_state.h).
#pragma once

#include <cstdint>

#include "unpack/unpack_state.h"

// Starts the bit input for a member, whose packed_size stands in
// packed_bytes_left: clears the rest and takes in the first bits (zero bits
// where packed_bytes_left is smaller).
void init_bits(unpack_state* s);

// Consumes the top n bits of bit_buffer (n 0 to 24) and takes in more. Once
// a consumed bit or one of the 16 looked at after it lies past the end of
// the source inside the budget, unpack_truncated_data is recorded.
void refill_bits(unpack_state* s, unsigned n);

// The eight bytes at bytes as one number, the first of them on top; written
// out whole, so that compilers make one load of it.
inline std::uint64_t big_endian_word(const std::uint8_t* bytes)
{
    return std::uint64_t{bytes[0]} << 56 | std::uint64_t{bytes[1]} << 48 | std::uint64_t{bytes[2]} << 40 |
           std::uint64_t{bytes[3]} << 32 | std::uint64_t{bytes[4]} << 24 | std::uint64_t{bytes[5]} << 16 |
           std::uint64_t{bytes[6]} << 8 | std::uint64_t{bytes[7]};
}

// Takes the eight bytes at bytes into the free low bits of buffer, which
// holds count bits (at most 56; those below them are 0): as many whole
// bytes as fit, the first of them just below the count bits, and the bits
// below them left 0. Returns how many bytes it took.
inline unsigned take_in_word(std::uint64_t& buffer, unsigned count, const std::uint8_t* bytes)
{
    std::uint64_t word = big_endian_word(bytes);
    buffer |= (word >> count) & (~std::uint64_t{0} << ((64u - count) % 8));
    return (64u - count) / 8;
}

// The same for the state's bit input: the next eight bytes of
// input_buffer, which it must hold.
inline void take_in_word(unpack_state* s)
{
    unsigned whole = take_in_word(s->bit_buffer, s->bit_count, s->input_buffer + s->input_next);
    s->input_next = static_cast<std::uint16_t>(s->input_next + whole);
    s->bit_count = static_cast<std::uint8_t>(s->bit_count + 8 * whole);
}

inline void fill_bits(unpack_state* s, unsigned n)
{
    if (s->bytes_missing == 0) {
        // Most codes leave 16 bits or more and need no reading; most of the
        // others find the bytes they need in input_buffer.
        if (n + 16 <= s->bit_count) {
            s->bit_buffer <<= n;
            s->bit_count = static_cast<std::uint8_t>(s->bit_count - n);
            return;
        }
        if (n <= s->bit_count && s->input_end - s->input_next >= 8) {
            s->bit_buffer <<= n;
            s->bit_count = static_cast<std::uint8_t>(s->bit_count - n);
            take_in_word(s);
            return;
        }
    }
    refill_bits(s, n);
}

// The next 16 unconsumed bits, the first of them in bit 15.
inline unsigned next_16_bits(const unpack_state* s)
{
    return static_cast<unsigned>(s->bit_buffer >> 48);
}

// The top n bits of bit_buffer (n 0 to 16; 0 when n is 0), then consumed.
inline unsigned get_bits(unpack_state* s, unsigned n)
{
    unsigned value = n == 0 ? 0 : next_16_bits(s) >> (16 - n);
    fill_bits(s, n);
    return value;
}

// Every bit after the member's packed_size is 0, and a packer may leave the
// last zero bits of its data out of that size: those of the last code, and
// the 16 bits a reader looks ahead. So up to this many zero bits past the
// budget are consumed as data: the longest step of the decoding loop (a
// 16-bit match code, a 16-bit distance code and 11 extra bits) and 16 more,
// rounded up to whole bytes. No member needs more, and the bound stops a
// damaged size from running on: one block header read from zeros alone
// takes 52 bits, so at most one block (65536 codes) lies past the budget.
constexpr unsigned zero_bits_past_budget = 64;

// True once more than zero_bits_past_budget bits past the member's
// packed_size have been consumed (not merely looked at). Of all bits taken
// in, bit_count are still unconsumed; the zero bytes past the budget are
// the last ones taken in.
inline bool bits_overrun(const unpack_state* s)
{
    return s->bytes_past_budget * 8u > s->bit_count + zero_bits_past_budget;
}
