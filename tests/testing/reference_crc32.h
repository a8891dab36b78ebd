// CRC-32 as zip and PNG have it, bit by bit: the reference that the tests
// and the fuzz targets build journals with, apart from the journal's own.
#pragma once

#include <cstdint>
#include <string>

namespace reference {

inline std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        c ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
    return ~c;
}

}  // namespace reference
