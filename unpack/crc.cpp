#include "unpack/crc.h"

#include <array>

#include "unpack/packed_format.h"

namespace {

// crc_step[k][b]: the CRC change of byte b followed by k zero bytes, so that
// sixteen bytes take sixteen independent lookups; crc_step[0] is the byte
// table.
using step_tables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr step_tables make_steps()
{
    step_tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned value = b;
        for (int k = 0; k < 8; ++k) {
            value = (value & 1) ? (value >> 1) ^ crc_polynomial : value >> 1;
        }
        t[0][b] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            t[k][b] = static_cast<std::uint16_t>(t[0][t[k - 1][b] & 0xFF] ^ (t[k - 1][b] >> 8));
        }
    }
    return t;
}

constexpr step_tables crc_step = make_steps();

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count)
{
    unsigned value = crc;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t* p = bytes + i;
        value = crc_step[15][(value ^ p[0]) & 0xFF] ^ crc_step[14][(value >> 8) ^ p[1]] ^ crc_step[13][p[2]] ^
                crc_step[12][p[3]] ^ crc_step[11][p[4]] ^ crc_step[10][p[5]] ^ crc_step[9][p[6]] ^ crc_step[8][p[7]] ^
                crc_step[7][p[8]] ^ crc_step[6][p[9]] ^ crc_step[5][p[10]] ^ crc_step[4][p[11]] ^ crc_step[3][p[12]] ^
                crc_step[2][p[13]] ^ crc_step[1][p[14]] ^ crc_step[0][p[15]];
    }
    for (; i < count; ++i) {
        value = crc_step[0][(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    }
    return static_cast<std::uint16_t>(value);
}
