// Bit input: the compressed data of the current member as a stream of bits,
// most significant bit of each byte first, read from packed_stream and
// never more than packed_size bytes of it.
#pragma once

#include <cstdint>

// The unconsumed bits taken in so far, the next one in bit 63, and how many
// of them there are: at least 16 after every fill, so that a code of up to
// 16 bits can be looked at without a call.
extern std::uint64_t bit_buffer;
extern std::uint8_t bit_count;
// Compressed bytes that may still be read from packed_stream; the container
// sets it to the member's packed_size. Once it is 0 and input_buffer is
// used up, every further byte is taken as 0.
extern std::uint32_t packed_bytes_left;
// Bytes read from packed_stream and not yet taken into bit_buffer.
constexpr int input_buffer_size = 4096;
extern std::uint8_t input_buffer[input_buffer_size];
extern std::uint16_t input_next;
extern std::uint16_t input_end;
// Zero bytes taken in after the budget ran out. They are look-ahead until a
// code consumes them (see bits_overrun).
extern std::uint32_t bytes_past_budget;
// Zero bytes taken in for bytes of the budget that packed_stream lacked.
extern std::uint32_t bytes_missing;

// Starts the bit input for a member: clears the state and takes in the
// first bits (zero bits where packed_bytes_left is smaller).
void init_bits();

// Consumes the top n bits of bit_buffer (n 0 to 24) and takes in more. Once
// a consumed bit or one of the 16 looked at after it lies past the end of
// packed_stream inside the budget, unpack_truncated_data is recorded.
void refill_bits(unsigned n);

// Takes the next eight bytes of input_buffer, which it must hold, into the
// free low bits of bit_buffer (at least 8 of them must be free): as many
// whole bytes as fit, the first of them just below the unconsumed bits.
inline void take_in_word()
{
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) {
        word = word << 8 | input_buffer[input_next + k];
    }
    unsigned whole = (64u - bit_count) / 8;
    // Only whole bytes: the bits below them stay 0.
    bit_buffer |= (word >> bit_count) & (~std::uint64_t{0} << ((64u - bit_count) % 8));
    input_next = static_cast<std::uint16_t>(input_next + whole);
    bit_count = static_cast<std::uint8_t>(bit_count + 8 * whole);
}

inline void fill_bits(unsigned n)
{
    if (bytes_missing == 0) {
        // Most codes leave 16 bits or more and need no reading; most of the
        // others find the bytes they need in input_buffer.
        if (n + 16 <= bit_count) {
            bit_buffer <<= n;
            bit_count = static_cast<std::uint8_t>(bit_count - n);
            return;
        }
        if (n <= bit_count && input_end - input_next >= 8) {
            bit_buffer <<= n;
            bit_count = static_cast<std::uint8_t>(bit_count - n);
            take_in_word();
            return;
        }
    }
    refill_bits(n);
}

// The next 16 unconsumed bits, the first of them in bit 15.
inline unsigned next_16_bits()
{
    return static_cast<unsigned>(bit_buffer >> 48);
}

// The top n bits of bit_buffer (n 0 to 16; 0 when n is 0), then consumed.
inline unsigned get_bits(unsigned n)
{
    unsigned value = n == 0 ? 0 : next_16_bits() >> (16 - n);
    fill_bits(n);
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
inline bool bits_overrun()
{
    return bytes_past_budget * 8u > bit_count + zero_bits_past_budget;
}
