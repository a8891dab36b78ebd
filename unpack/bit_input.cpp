#include "unpack/bit_input.h"

#include "platform/dos.h"
#include "unpack/member_state.h"
#include "unpack/unpack_status.h"

std::uint16_t bit_buffer;
std::uint8_t pending_byte;
std::uint8_t pending_bits;
std::uint32_t packed_bytes_left;
std::uint32_t bytes_past_budget;

namespace {

// The next compressed byte, or 0 once the budget is spent.
unsigned next_byte()
{
    if (packed_bytes_left == 0) {
        ++bytes_past_budget;
        return 0;
    }
    --packed_bytes_left;
    int c = dos::fgetc(packed_stream);
    if (c < 0) {
        // The file is shorter than its header says.
        fail_member(unpack_truncated_data);
        return 0;
    }
    return static_cast<unsigned>(c);
}

}  // namespace

void init_bits()
{
    bit_buffer = 0;
    pending_byte = 0;
    pending_bits = 0;
    bytes_past_budget = 0;
    fill_bits(16);
}

void fill_bits(unsigned n)
{
    // bit_buffer is 16 bits wide and pending_byte 8: bits shifted out of
    // their top are lost, which the final masks make explicit.
    unsigned buffer = bit_buffer;
    unsigned pending = pending_byte;
    unsigned have = pending_bits;
    while (n > have) {
        n -= have;
        buffer = (buffer << have) + (pending >> (8 - have));
        pending = next_byte();
        have = 8;
    }
    have -= n;
    buffer = (buffer << n) + (pending >> (8 - n));
    bit_buffer = static_cast<std::uint16_t>(buffer);
    pending_byte = static_cast<std::uint8_t>(pending << n);
    pending_bits = static_cast<std::uint8_t>(have);
}

unsigned get_bits(unsigned n)
{
    unsigned value = n == 0 ? 0 : static_cast<unsigned>(bit_buffer) >> (16 - n);
    fill_bits(n);
    return value;
}

bool bits_overrun()
{
    // Of all bits taken in, 16 + pending_bits are still unconsumed; the
    // zero bytes past the budget are the last ones taken in.
    return bytes_past_budget * 8u > 16u + pending_bits;
}
