#include "tools/pack/member_crc.h"

#include <array>

#include "unpack/packed_format.h"

namespace qnpack {

namespace {

// slices[k][b]: the CRC change of byte b followed by k zero bytes; slices[0]
// is the ordinary byte table. Eight bytes then take eight lookups.
using slice_tables = std::array<std::array<uint16_t, 256>, 8>;

constexpr slice_tables make_slices()
{
    slice_tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int k = 0; k < 8; ++k) {
            v = (v & 1) ? (v >> 1) ^ crc_polynomial : v >> 1;
        }
        t[0][b] = static_cast<uint16_t>(v);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            t[k][b] = static_cast<uint16_t>(t[0][t[k - 1][b] & 0xFF] ^ (t[k - 1][b] >> 8));
        }
    }
    return t;
}

constexpr slice_tables slices = make_slices();

// The CRC after one zero byte is a linear map of the 16 state bits; a map is
// kept as the images of the 16 single bits.
using crc_map = std::array<uint16_t, 16>;

constexpr uint16_t apply(const crc_map& map, uint16_t crc)
{
    uint16_t out = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (crc & (1u << bit)) {
            out ^= map[static_cast<std::size_t>(bit)];
        }
    }
    return out;
}

// zero_runs[k]: the map of 2^k zero bytes, each the square of the one before.
constexpr std::array<crc_map, 64> make_zero_runs()
{
    std::array<crc_map, 64> runs{};
    for (unsigned bit = 0; bit < 16; ++bit) {
        const unsigned v = 1u << bit;
        runs[0][bit] = static_cast<uint16_t>(slices[0][v & 0xFF] ^ (v >> 8));
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        for (std::size_t bit = 0; bit < 16; ++bit) {
            runs[k][bit] = apply(runs[k - 1], runs[k - 1][bit]);
        }
    }
    return runs;
}

constexpr std::array<crc_map, 64> zero_runs = make_zero_runs();

}  // namespace

uint16_t crc_update(uint16_t crc, const uint8_t* bytes, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* p = bytes + i;
        crc = static_cast<uint16_t>(slices[7][(crc ^ p[0]) & 0xFF] ^ slices[6][(crc >> 8) ^ p[1]] ^ slices[5][p[2]] ^
                                    slices[4][p[3]] ^ slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^
                                    slices[0][p[7]]);
    }
    for (; i < count; ++i) {
        crc = static_cast<uint16_t>(slices[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

uint16_t crc_over_zeros(uint16_t crc, uint64_t count)
{
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if (count & 1) {
            crc = apply(zero_runs[k], crc);
        }
    }
    return crc;
}

}  // namespace qnpack
