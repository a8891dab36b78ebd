// Bit output, most significant bit of each byte first, collected in memory
// until the caller takes the finished bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace qnpack {

class bit_writer {
public:
    // Appends the low `count` bits of value (count 0 to 16), top bit first.
    void put(uint32_t value, int count);
    // Fills the last byte with 0 bits.
    void pad_to_byte();
    // Moves the completed bytes into out (appending) and keeps the partial byte.
    void take_bytes(std::vector<uint8_t>& out);
    std::size_t pending_bytes() const
    {
        return bytes_.size();
    }
    bool at_byte_boundary() const
    {
        return bits_ == 0;
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
};

}  // namespace qnpack
