// The bit writer against a writer of one bit at a time: the same bytes,
// however the puts of 0 to 16 bits fall against the bytes it holds back,
// and however often the finished bytes are taken in between.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pack/bit_writer.h"

namespace {

// The reference: bits in order, most significant bit of each byte first.
struct bit_by_bit {
    std::vector<bool> bits;
    void put(uint32_t value, int count)
    {
        for (int b = count - 1; b >= 0; --b) {
            bits.push_back(((value >> b) & 1) != 0);
        }
    }
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (bits[i]) {
                out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
        }
        return out;
    }
};

TEST(bit_writer, writes_the_bits_of_a_bit_by_bit_writer_whenever_bytes_are_taken)
{
    std::mt19937 random(77);
    for (int round = 0; round < 40; ++round) {
        qnpack::bit_writer writer;
        bit_by_bit reference;
        std::vector<uint8_t> taken;
        const int puts = 1 + static_cast<int>(random() % 3000);
        for (int i = 0; i < puts; ++i) {
            const int count = static_cast<int>(random() % 17);
            // Bits above count are noise the writer must leave out.
            const uint32_t value = static_cast<uint32_t>(random());
            writer.put(value, count);
            reference.put(value & ((1u << count) - 1), count);
            ASSERT_EQ(writer.pending_bytes(), reference.bits.size() / 8 - taken.size()) << "round " << round;
            ASSERT_EQ(writer.at_byte_boundary(), reference.bits.size() % 8 == 0) << "round " << round;
            if (random() % 50 == 0) {
                writer.take_bytes(taken);
                ASSERT_EQ(taken.size(), reference.bits.size() / 8);
                ASSERT_EQ(writer.pending_bytes(), 0u);
            }
        }
        writer.pad_to_byte();
        EXPECT_TRUE(writer.at_byte_boundary());
        writer.take_bytes(taken);
        EXPECT_TRUE(taken == reference.bytes()) << "round " << round << ", " << puts << " puts";
    }
}

}  // namespace
