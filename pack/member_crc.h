// The running CRC of a packed member (unpack/crc.h: crc16_update), over the
// header bytes and then the unpacked data, stored in the trailer word. The
// packer learns the sizes only at the end, so it takes the data's CRC from
// 0 and joins it to the header's with the zero run below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qnpack {

// The CRC over `count` zero bytes from crc: with crc16_update(0, data) it
// gives crc16_update(crc, data), since the CRC is linear in state and data.
uint16_t crc_over_zeros(uint16_t crc, uint64_t count);

}  // namespace qnpack
