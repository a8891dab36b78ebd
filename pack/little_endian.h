// Little-endian fields written into a byte buffer that already holds them,
// as DOS file headers store their words and longs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qnpack {

// The low 16 bits of value into bytes[at] (low byte) and bytes[at + 1].
inline void put_word(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The 32 bits of value into bytes[at] to bytes[at + 3], low word first.
inline void put_long(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    put_word(bytes, at, value & 0xFFFF);
    put_word(bytes, at + 2, value >> 16);
}

}  // namespace qnpack
