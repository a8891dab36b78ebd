#include "unpack/crc.h"

#include <array>

#include "unpack/packed_format.h"

namespace {

// crc_step[k][b]: the CRC change of byte b followed by k zero bytes, so that
// eight bytes take eight independent lookups; crc_step[0] is the byte table.
using step_tables = std::array<std::array<std::uint16_t, 256>, 8>;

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
    for (; i + 8 <= count; i += 8) {
        const std::uint8_t* p = bytes + i;
        value = crc_step[7][(value ^ p[0]) & 0xFF] ^ crc_step[6][(value >> 8) ^ p[1]] ^ crc_step[5][p[2]] ^
                crc_step[4][p[3]] ^ crc_step[3][p[4]] ^ crc_step[2][p[5]] ^ crc_step[1][p[6]] ^ crc_step[0][p[7]];
    }
    for (; i < count; ++i) {
        value = crc_step[0][(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    }
    return static_cast<std::uint16_t>(value);
}
