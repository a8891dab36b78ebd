#include "pack/member_crc.h"

#include <array>

#include "unpack/crc.h"

namespace qnpack {

namespace {

// The CRC after one zero byte is a linear map of the 16 state bits; a map is
// kept as the images of the 16 single bits.
using crc_map = std::array<uint16_t, 16>;

uint16_t apply(const crc_map& map, uint16_t crc)
{
    uint16_t out = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (crc & (1u << bit)) {
            out ^= map[static_cast<std::size_t>(bit)];
        }
    }
    return out;
}

using zero_run_maps = std::array<crc_map, 64>;

// runs[k]: the map of 2^k zero bytes, each the square of the one before.
zero_run_maps make_zero_runs()
{
    zero_run_maps runs{};
    const uint8_t zero = 0;
    for (unsigned bit = 0; bit < 16; ++bit) {
        runs[0][bit] = crc16_update(static_cast<uint16_t>(1u << bit), &zero, 1);
    }
    for (std::size_t k = 1; k < runs.size(); ++k) {
        for (std::size_t bit = 0; bit < 16; ++bit) {
            runs[k][bit] = apply(runs[k - 1], runs[k - 1][bit]);
        }
    }
    return runs;
}

}  // namespace

uint16_t crc_over_zeros(uint16_t crc, uint64_t count)
{
    static const zero_run_maps zero_runs = make_zero_runs();
    for (std::size_t k = 0; count != 0; ++k, count >>= 1) {
        if (count & 1) {
            crc = apply(zero_runs[k], crc);
        }
    }
    return crc;
}

}  // namespace qnpack
