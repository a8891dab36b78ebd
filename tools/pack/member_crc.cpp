#include "tools/pack/member_crc.h"

#include <array>

namespace qnpack {

namespace {

constexpr std::array<uint16_t, 256> make_table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int k = 0; k < 8; ++k)
            v = (v & 1) ? (v >> 1) ^ 0x8408 : v >> 1;
        table[b] = static_cast<uint16_t>(v);
    }
    return table;
}

constexpr std::array<uint16_t, 256> crc_table = make_table();

}  // namespace

uint16_t crc_update(uint16_t crc, const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

uint16_t crc_over_zeros(uint16_t crc, uint64_t count)
{
    for (uint64_t i = 0; i < count && crc != 0; ++i)
        crc = static_cast<uint16_t>(crc_table[crc & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace qnpack
