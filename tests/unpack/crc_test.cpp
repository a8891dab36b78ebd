// The running CRC: its byte table and its course over a byte string.
#include "unpack/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The CRC one bit at a time, straight from the polynomial.
std::uint16_t bitwise_crc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The byte table's entry b: the CRC of the one byte b from 0.
std::uint16_t table_entry(std::uint8_t b)
{
    return crc16_update(0, &b, 1);
}

TEST(crc, table_entries_of_the_reflected_polynomial)
{
    EXPECT_EQ(table_entry(0), 0x0000);
    EXPECT_EQ(table_entry(1), 0x1189);
    EXPECT_EQ(table_entry(128), 0x8408);
    EXPECT_EQ(table_entry(255), 0x0F78);
}

TEST(crc, digits_1_to_9_from_ffff_without_final_xor)
{
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(crc16_update(0xFFFF, digits, 9), 0x6F91);
    // Fed in two pieces, the CRC runs on as if in one.
    EXPECT_EQ(crc16_update(crc16_update(0xFFFF, digits, 4), digits + 4, 5), 0x6F91);
}

TEST(crc, eight_bytes_at_a_time_equal_the_bitwise_crc)
{
    // Random lengths from 0 to 300 at every alignment of the start, fed in
    // random pieces, from random starting values.
    std::mt19937 random(12345);
    std::vector<std::uint8_t> data(320);
    for (int round = 0; round < 400; ++round) {
        for (std::uint8_t& b : data) {
            b = static_cast<std::uint8_t>(random());
        }
        const std::size_t start = random() % 8;
        const std::size_t length = random() % 301;
        const auto initial = static_cast<std::uint16_t>(random());
        std::uint16_t crc = initial;
        std::size_t done = 0;
        while (done < length) {
            const std::size_t piece = std::min<std::size_t>(length - done, random() % 40);
            crc = crc16_update(crc, data.data() + start + done, piece);
            done += piece;
        }
        ASSERT_EQ(crc, bitwise_crc(initial, data.data() + start, length)) << "round " << round;
    }
}

TEST(crc, long_pieces_equal_the_bitwise_crc)
{
    // Lengths around the 16- and 64-byte steps of the long pieces and up to
    // 5000 bytes, at every alignment, from random starting values; pieces
    // below 64 bytes fed in after them.
    std::mt19937 random(777);
    std::vector<std::uint8_t> data(5100);
    for (std::uint8_t& b : data) {
        b = static_cast<std::uint8_t>(random());
    }
    std::vector<std::size_t> lengths{64, 65, 79, 80, 127, 128, 129, 191, 192, 255, 256, 4096, 5000};
    for (int k = 0; k < 200; ++k) {
        lengths.push_back(64 + random() % 4900);
    }
    for (const std::size_t length : lengths) {
        const std::size_t start = random() % 16;
        const auto initial = static_cast<std::uint16_t>(random());
        const std::size_t tail = random() % 64;
        const std::uint16_t whole = crc16_update(initial, data.data() + start, length);
        ASSERT_EQ(whole, bitwise_crc(initial, data.data() + start, length)) << "length " << length;
        ASSERT_EQ(crc16_update(whole, data.data() + start + length, tail),
                  bitwise_crc(initial, data.data() + start, length + tail))
            << "length " << length << " + " << tail;
    }
    // All ones and all zeros, whose folds cancel most terms.
    for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
        const std::vector<std::uint8_t> same(1000, fill);
        EXPECT_EQ(crc16_update(0xFFFF, same.data(), same.size()), bitwise_crc(0xFFFF, same.data(), same.size()));
        EXPECT_EQ(crc16_update(0, same.data(), same.size()), bitwise_crc(0, same.data(), same.size()));
    }
}

}  // namespace
