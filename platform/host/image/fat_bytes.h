// Little-endian fields as a FAT volume stores them, and names compared as
// DOS compares them (only a to z fold), for the reader, the writer and the
// formatter of images.
#pragma once

#include <cstdint>
#include <string>

namespace host::fat_image {

inline std::uint16_t word_at(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t dword_at(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(word_at(p)) | static_cast<std::uint32_t>(word_at(p + 2)) << 16;
}

inline void put_word(std::uint8_t* p, std::uint32_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_dword(std::uint8_t* p, std::uint32_t value)
{
    put_word(p, value);
    put_word(p + 2, value >> 16);
}

inline std::string upper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace host::fat_image
