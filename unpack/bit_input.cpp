#include "unpack/bit_input.h"

#include "unpack/unpack_status.h"

namespace {

// Reads the next piece of the budget into input_buffer. False when there
// is nothing to read: the budget is spent or the source has ended.
bool read_input(unpack_state* s)
{
    if (s->packed_bytes_left == 0) {
        return false;
    }
    unsigned want = s->packed_bytes_left < input_buffer_size ? s->packed_bytes_left : input_buffer_size;
    auto got = static_cast<unsigned>(s->source.read(s->source.context, s->input_buffer, want));
    s->packed_bytes_left -= got;
    s->input_next = 0;
    s->input_end = static_cast<std::uint16_t>(got);
    return got != 0;
}

// The next compressed byte; 0 past the budget or the end of the source.
unsigned next_byte(unpack_state* s)
{
    if (s->input_next == s->input_end && !read_input(s)) {
        if (s->packed_bytes_left == 0) {
            ++s->bytes_past_budget;
        } else {
            // The source is shorter than the header says.
            --s->packed_bytes_left;
            ++s->bytes_missing;
        }
        return 0;
    }
    return s->input_buffer[s->input_next++];
}

// Takes in whole bytes until bit_buffer holds more than 56 bits: eight
// bytes of input_buffer at once when it has them, else one at a time.
void take_in_bytes(unpack_state* s)
{
    if (s->input_end - s->input_next >= 8) {
        take_in_word(s);
        return;
    }
    while (s->bit_count <= 56) {
        s->bit_buffer |= static_cast<std::uint64_t>(next_byte(s)) << (56 - s->bit_count);
        s->bit_count = static_cast<std::uint8_t>(s->bit_count + 8);
    }
}

// The bytes of the data a reader one byte at a time would have taken so
// far are the consumed bits and 16 more; the last bit_count - 16 bits
// taken in lie beyond them. When the zero bytes that stand for missing
// ones (and any after them) reach into those, the data ended too soon.
void check_missing(unpack_state* s)
{
    std::uint32_t zero_bytes = s->bytes_missing + s->bytes_past_budget;
    if (s->bytes_missing != 0 && zero_bytes * 8u > s->bit_count - 16u) {
        fail_member(s, unpack_truncated_data);
    }
}

}  // namespace

void init_bits(unpack_state* s)
{
    s->bit_buffer = 0;
    s->bit_count = 0;
    s->input_next = 0;
    s->input_end = 0;
    s->bytes_past_budget = 0;
    s->bytes_missing = 0;
    take_in_bytes(s);
    check_missing(s);
}

void refill_bits(unpack_state* s, unsigned n)
{
    if (n > s->bit_count) {
        // Never more than 24 with bit_count at least 16: at most one more
        // byte is missing from bit_buffer.
        s->bit_buffer <<= s->bit_count;
        n -= s->bit_count;
        s->bit_count = 0;
        take_in_bytes(s);
    }
    s->bit_buffer <<= n;
    s->bit_count = static_cast<std::uint8_t>(s->bit_count - n);
    if (s->bit_count < 16) {
        take_in_bytes(s);
    }
    if (s->bytes_missing != 0) {
        check_missing(s);
    }
}
