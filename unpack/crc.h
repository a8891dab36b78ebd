// The running CRC over a member's header bytes and output bytes: CRC-16 in
// its reflected form (polynomial 0x1021 as 0x8408), started at 0xFFFF, with
// no final exclusive-or. A decoded member is checked against it (see
// member_check in packed_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

extern std::uint16_t crc_table[256];
extern std::uint16_t running_crc;

// Fills crc_table (entry 1 is 0x1189, entry 128 is 0x8408) and the tables
// update_crc takes eight bytes at a time with; only the first call builds
// them.
void build_crc_table();

// Advances running_crc over count bytes.
void update_crc(const std::uint8_t* bytes, std::size_t count);
