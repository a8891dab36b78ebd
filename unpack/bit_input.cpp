#include "unpack/bit_input.h"

#include "platform/dos.h"
#include "unpack/member_state.h"
#include "unpack/unpack_status.h"

std::uint64_t bit_buffer;
std::uint8_t bit_count;
std::uint32_t packed_bytes_left;
std::uint8_t input_buffer[input_buffer_size];
std::uint16_t input_next;
std::uint16_t input_end;
std::uint32_t bytes_past_budget;
std::uint32_t bytes_missing;

namespace {

// Reads the next piece of the budget into input_buffer. False when there
// is nothing to read: the budget is spent or packed_stream has ended.
bool read_input()
{
    if (packed_bytes_left == 0) {
        return false;
    }
    unsigned want = packed_bytes_left < input_buffer_size ? packed_bytes_left : input_buffer_size;
    auto got = static_cast<unsigned>(dos::fread(input_buffer, 1, want, packed_stream));
    packed_bytes_left -= got;
    input_next = 0;
    input_end = static_cast<std::uint16_t>(got);
    return got != 0;
}

// The next compressed byte; 0 past the budget or the end of the file.
unsigned next_byte()
{
    if (input_next == input_end && !read_input()) {
        if (packed_bytes_left == 0) {
            ++bytes_past_budget;
        } else {
            // The file is shorter than its header says.
            --packed_bytes_left;
            ++bytes_missing;
        }
        return 0;
    }
    return input_buffer[input_next++];
}

// Takes in whole bytes until bit_buffer holds more than 56 bits: eight
// bytes of input_buffer at once when it has them, else one at a time.
void take_in_bytes()
{
    if (input_end - input_next >= 8) {
        take_in_word();
        return;
    }
    while (bit_count <= 56) {
        bit_buffer |= static_cast<std::uint64_t>(next_byte()) << (56 - bit_count);
        bit_count = static_cast<std::uint8_t>(bit_count + 8);
    }
}

// The bytes of the data a reader one byte at a time would have taken so
// far are the consumed bits and 16 more; the last bit_count - 16 bits
// taken in lie beyond them. When the zero bytes that stand for missing
// ones (and any after them) reach into those, the data ended too soon.
void check_missing()
{
    std::uint32_t zero_bytes = bytes_missing + bytes_past_budget;
    if (bytes_missing != 0 && zero_bytes * 8u > bit_count - 16u) {
        fail_member(unpack_truncated_data);
    }
}

}  // namespace

void init_bits()
{
    bit_buffer = 0;
    bit_count = 0;
    input_next = 0;
    input_end = 0;
    bytes_past_budget = 0;
    bytes_missing = 0;
    take_in_bytes();
    check_missing();
}

void refill_bits(unsigned n)
{
    if (n > bit_count) {
        // Never more than 24 with bit_count at least 16: at most one more
        // byte is missing from bit_buffer.
        bit_buffer <<= bit_count;
        n -= bit_count;
        bit_count = 0;
        take_in_bytes();
    }
    bit_buffer <<= n;
    bit_count = static_cast<std::uint8_t>(bit_count - n);
    if (bit_count < 16) {
        take_in_bytes();
    }
    if (bytes_missing != 0) {
        check_missing();
    }
}
