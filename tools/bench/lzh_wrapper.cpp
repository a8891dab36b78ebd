/*
 * Builds the archive in memory in two stages. The header fields go into a buffer of their own,
 * because the length and checksum bytes that precede them can only be worked out once every field
 * is in place. The compressed bytes are then copied in unchanged; the original bytes supply
 * nothing but the size and CRC fields.
 */
#include "tools/bench/lzh_wrapper.h"

namespace qnpack {

namespace {

// The archive's data check: CRC-16 with the reflected polynomial 0xA001,
// started at 0.
uint16_t archive_crc(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
        }
    }
    return crc;
}

// Least significant byte first: value 0x1234 with bytes 2 appends 34 12.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<uint8_t> wrap_in_lzh(std::span<const uint8_t> compressed, std::span<const uint8_t> original,
                                 const std::string& name)
{
    constexpr uint16_t dos_time = 0;
    constexpr uint16_t dos_date = (44 << 9) | (1 << 5) | 1;  // 2024-01-01
    std::vector<uint8_t> header;
    for (char c : std::string("-lh4-")) {
        header.push_back(static_cast<uint8_t>(c));
    }
    put_le(header, static_cast<uint32_t>(compressed.size()), 4);
    put_le(header, static_cast<uint32_t>(original.size()), 4);
    put_le(header, dos_time, 2);
    put_le(header, dos_date, 2);
    header.push_back(0x20);  // attribute: archive
    header.push_back(0);     // header level 0
    header.push_back(static_cast<uint8_t>(name.size()));
    for (char c : name) {
        header.push_back(static_cast<uint8_t>(c));
    }
    put_le(header, archive_crc(original), 2);

    // Sum modulo 256 of the fields above, name and CRC included.
    uint8_t checksum = 0;
    for (uint8_t b : header) {
        checksum = static_cast<uint8_t>(checksum + b);
    }
    std::vector<uint8_t> archive;
    archive.reserve(2 + header.size() + compressed.size() + 1);
    // Leaves out itself and the checksum: 22 fixed bytes plus the name, so 30 for DATA.BIN. One
    // byte must hold it, which limits name to 233 characters.
    archive.push_back(static_cast<uint8_t>(header.size()));
    archive.push_back(checksum);
    archive.insert(archive.end(), header.begin(), header.end());
    archive.insert(archive.end(), compressed.begin(), compressed.end());
    archive.push_back(0);  // end of archive
    return archive;
}

}  // namespace qnpack
