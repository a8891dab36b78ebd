// Bit output, most significant bit of each byte first, collected in memory
// until the caller takes the finished bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace qnpack {

class bit_writer {
public:
    // Appends the low `count` bits of value (count 0 to 16), top bit first.
    void put(uint32_t value, int count)
    {
        accumulator_ = (accumulator_ << count) | (value & ((1u << count) - 1));
        bits_ += count;
        if (bits_ >= 32) {
            move_word();
        }
    }
    // Fills the last byte with 0 bits.
    void pad_to_byte();
    // Appends every bit other holds and has not given away, whatever bit
    // this one stands at.
    void append(const bit_writer& other);
    // Moves the completed bytes into out (appending) and keeps the partial byte.
    void take_bytes(std::vector<uint8_t>& out);
    // The completed bytes not yet taken.
    std::size_t pending_bytes() const
    {
        return bytes_.size() + static_cast<std::size_t>(bits_ / 8);
    }
    bool at_byte_boundary() const
    {
        return bits_ % 8 == 0;
    }

private:
    // Moves the accumulator's first 32 bits into bytes_.
    void move_word();
    // Moves the accumulator's whole bytes into bytes_.
    void move_whole_bytes();

    std::vector<uint8_t> bytes_;
    uint64_t accumulator_ = 0;  // the last bits_ bits put, fewer than 32 between calls
    int bits_ = 0;
};

}  // namespace qnpack
