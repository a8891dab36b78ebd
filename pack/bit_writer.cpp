#include "pack/bit_writer.h"

namespace qnpack {

void bit_writer::put(uint32_t value, int count)
{
    accumulator_ = (accumulator_ << count) | (value & ((1u << count) - 1));
    bits_ += count;
    while (bits_ >= 8) {
        bits_ -= 8;
        bytes_.push_back(static_cast<uint8_t>(accumulator_ >> bits_));
    }
    accumulator_ &= (1u << bits_) - 1;
}

void bit_writer::pad_to_byte()
{
    if (bits_ > 0) {
        put(0, 8 - bits_);
    }
}

void bit_writer::take_bytes(std::vector<uint8_t>& out)
{
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    bytes_.clear();
}

}  // namespace qnpack
