#include "unpack/crc.h"

std::uint16_t crc_table[256];
std::uint16_t running_crc;

void build_crc_table()
{
    for (unsigned b = 0; b < 256; ++b) {
        unsigned value = b;
        for (int k = 0; k < 8; ++k) {
            value = (value & 1) ? (value >> 1) ^ 0x8408u : value >> 1;
        }
        crc_table[b] = static_cast<std::uint16_t>(value);
    }
}

void update_crc(const std::uint8_t* bytes, std::size_t count)
{
    unsigned crc = running_crc;
    for (std::size_t i = 0; i < count; ++i) {
        crc = crc_table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    running_crc = static_cast<std::uint16_t>(crc);
}
