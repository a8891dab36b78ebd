// The running CRC over a member's header bytes and output bytes: CRC-16 in
// its reflected form (polynomial 0x1021 as 0x8408), started at crc_start,
// with no final exclusive-or. The decoder checks a member against it (see
// member_check in packed_file.h) and the packer stores it.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC after count more bytes, from crc. Byte by byte it is
// crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8), where table[b] (entry 1 is
// 0x1189, entry 128 is 0x8408) is crc16_update(0, &b, 1).
std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);
