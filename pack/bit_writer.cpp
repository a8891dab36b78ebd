/*
 * Packs bit codes into bytes: put shifts new bits in at the accumulator's low end, and the oldest
 * leave from its top into bytes_. The stream is bytes_ followed by the accumulator's low bits_
 * bits. A last partial byte reaches take_bytes only after pad_to_byte.
 */
#include "pack/bit_writer.h"

namespace qnpack {

void bit_writer::move_word()
{
    // put calls this with 32 to 47 bits held, so 0 to 15 stay behind.
    bits_ -= 32;
    const auto word = static_cast<uint32_t>(accumulator_ >> bits_);
    const uint8_t four[] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                            static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
    bytes_.insert(bytes_.end(), four, four + 4);
    accumulator_ &= (uint64_t{1} << bits_) - 1;
}

void bit_writer::move_whole_bytes()
{
    while (bits_ >= 8) {
        bits_ -= 8;
        bytes_.push_back(static_cast<uint8_t>(accumulator_ >> bits_));
    }
    accumulator_ &= (uint64_t{1} << bits_) - 1;
}

void bit_writer::pad_to_byte()
{
    if (bits_ % 8 != 0) {
        put(0, 8 - bits_ % 8);
    }
}

void bit_writer::append(const bit_writer& other)
{
    if (bits_ % 8 == 0) {
        // Whole bytes still in the accumulator precede other's bytes in the stream.
        move_whole_bytes();
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    } else {
        const std::size_t n = other.bytes_.size();
        std::size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            put(uint32_t{other.bytes_[i]} << 8 | other.bytes_[i + 1], 16);
        }
        if (i < n) {
            put(other.bytes_[i], 8);
        }
    }
    // Up to 31 bits remain but put takes 16, so 20 go as 4, then 16.
    if (other.bits_ > 16) {
        put(static_cast<uint32_t>(other.accumulator_ >> 16), other.bits_ - 16);
        put(static_cast<uint32_t>(other.accumulator_), 16);
    } else {
        put(static_cast<uint32_t>(other.accumulator_), other.bits_);
    }
}

void bit_writer::take_bytes(std::vector<uint8_t>& out)
{
    move_whole_bytes();
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
}

}  // namespace qnpack
