#include "unpack/crc.h"

std::uint16_t crc_table[256];
std::uint16_t running_crc;

namespace {

// crc_step[k][b]: the CRC change of byte b followed by k zero bytes, so that
// eight bytes take eight independent lookups (crc_step[0] is crc_table).
std::uint16_t crc_step[8][256];
bool crc_tables_built;

unsigned byte_step(unsigned crc, unsigned byte)
{
    return crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace

void build_crc_table()
{
    if (crc_tables_built) {
        return;
    }
    for (unsigned b = 0; b < 256; ++b) {
        unsigned value = b;
        for (int k = 0; k < 8; ++k) {
            value = (value & 1) ? (value >> 1) ^ 0x8408u : value >> 1;
        }
        crc_table[b] = static_cast<std::uint16_t>(value);
    }
    for (unsigned b = 0; b < 256; ++b) {
        crc_step[0][b] = crc_table[b];
        for (int k = 1; k < 8; ++k) {
            crc_step[k][b] = static_cast<std::uint16_t>(byte_step(crc_step[k - 1][b], 0));
        }
    }
    crc_tables_built = true;
}

void update_crc(const std::uint8_t* bytes, std::size_t count)
{
    unsigned crc = running_crc;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint8_t* p = bytes + i;
        crc = crc_step[7][(crc ^ p[0]) & 0xFF] ^ crc_step[6][(crc >> 8) ^ p[1]] ^ crc_step[5][p[2]] ^
              crc_step[4][p[3]] ^ crc_step[3][p[4]] ^ crc_step[2][p[5]] ^ crc_step[1][p[6]] ^ crc_step[0][p[7]];
    }
    for (; i < count; ++i) {
        crc = byte_step(crc, bytes[i]);
    }
    running_crc = static_cast<std::uint16_t>(crc);
}
