// The running CRC of a packed member: reflected polynomial 0x1021 (table
// value 0x8408), over the header bytes and then the unpacked data, started
// at 0xFFFF, without a final exclusive-or. It is stored in the trailer word.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qnpack {

uint16_t crc_update(uint16_t crc, const uint8_t* bytes, std::size_t count);

// The CRC over `count` zero bytes from crc: with crc_update(0, data) it
// gives crc_update(crc, data), since the CRC is linear in state and data.
uint16_t crc_over_zeros(uint16_t crc, uint64_t count);

}  // namespace qnpack
