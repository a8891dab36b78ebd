#include "pack/packed_writer.h"

#include <vector>

#include "pack/encoder.h"
#include "pack/little_endian.h"
#include "pack/member_crc.h"
#include "unpack/crc.h"
#include "unpack/member_name.h"
#include "unpack/packed_format.h"

namespace qnpack {

namespace {

constexpr std::size_t header_fixed_bytes = member_name_offset;  // the fields before the name

// The member header for the sizes and name; every field the reader does
// not interpret is 0.
std::vector<uint8_t> member_header(const std::string& name, uint32_t packed, uint32_t unpacked)
{
    std::vector<uint8_t> header(header_fixed_bytes + name.size(), 0);
    put_long(header, packed_size_offset, packed);
    put_long(header, unpacked_size_offset, unpacked);
    for (std::size_t i = 0; i < name.size(); ++i) {
        header[header_fixed_bytes + i] = static_cast<uint8_t>(name[i]);
    }
    return header;
}

// The container's lead-in: the size word, the header, the trailer word
// holding the CRC and the zero word that ends the (absent) extension records.
std::vector<uint8_t> lead_in(const std::vector<uint8_t>& header, uint16_t trailer)
{
    std::vector<uint8_t> bytes(2 + header.size() + 4, 0);
    put_word(bytes, 0, static_cast<uint32_t>(header.size()));
    for (std::size_t i = 0; i < header.size(); ++i) {
        bytes[2 + i] = header[i];
    }
    put_word(bytes, 2 + header.size(), trailer);
    return bytes;
}

// The final lead-in once the sizes and the CRC of the data (taken from 0)
// are known.
std::vector<uint8_t> final_lead_in(const std::string& name, uint64_t packed, uint64_t unpacked, uint16_t data_crc)
{
    const std::vector<uint8_t> header =
        member_header(name, static_cast<uint32_t>(packed), static_cast<uint32_t>(unpacked));
    const uint16_t header_crc = crc16_update(crc_start, header.data(), header.size());
    return lead_in(header, crc_over_zeros(header_crc, unpacked) ^ data_crc);
}

}  // namespace

bool write_packed(const packed_output& out, const read_function& read, const std::string& member_name, int level,
                  std::string& why)
{
    const auto& put = out.write;
    // The sizes are known only at the end: a lead-in of the final length
    // goes first and is rewritten once the data is written.
    const std::vector<uint8_t> placeholder = lead_in(member_header(member_name, 0, 0), 0);
    bool written = put(placeholder.data(), placeholder.size());
    uint16_t data_crc = 0;
    const encode_result result = encode(
        level,
        [&](uint8_t* buffer, std::size_t n) -> long {
            const long got = read(buffer, n);
            if (got > 0) {
                data_crc = crc16_update(data_crc, buffer, static_cast<std::size_t>(got));
            }
            return got;
        },
        [&](const uint8_t* bytes, std::size_t n) { return written = written && put(bytes, n); });

    bool ok = written && !result.read_failed && !result.write_failed;
    why = result.read_failed ? "read error" : "write error (drive full?)";
    if (ok && (result.unpacked_size > 0xFFFFFFFFu || result.packed_size > 0xFFFFFFFFu)) {
        ok = false;
        why = "larger than a packed member can hold (4 GiB)";
    }
    if (ok) {
        const std::vector<uint8_t> lead =
            final_lead_in(member_name, result.packed_size, result.unpacked_size, data_crc);
        ok = out.write_at(0, lead.data(), lead.size());
    }
    return ok;
}

bool write_packed_data(const packed_output& out, const std::string& member_name, std::span<const uint8_t> compressed,
                       uint64_t unpacked_size, uint16_t data_crc, std::string& why)
{
    if (unpacked_size > 0xFFFFFFFFu || compressed.size() > 0xFFFFFFFFu) {
        why = "larger than a packed member can hold (4 GiB)";
        return false;
    }
    const std::vector<uint8_t> lead = final_lead_in(member_name, compressed.size(), unpacked_size, data_crc);
    why = "write error (drive full?)";
    return out.write(lead.data(), lead.size()) && out.write(compressed.data(), compressed.size());
}

bool is_valid_dos_name(std::string_view name)
{
    // The reader's own rule, in the upper case the distribution stores.
    for (char c : name) {
        if (c == '\0' || (c >= 'a' && c <= 'z')) {
            return false;
        }
    }
    return is_bare_dos_name(std::string(name).c_str());
}

std::string distribution_name(std::string_view member_name)
{
    std::string name(member_name);
    if (name.find('.') == std::string::npos) {
        return name + "._";
    }
    if (name.back() != '.') {
        name.back() = '_';
    }
    return name;
}

std::vector<uint8_t> pack_buffer(std::span<const uint8_t> data, const std::string& member_name, int level)
{
    const std::vector<uint8_t> compressed = encode_bytes(data, level);
    std::vector<uint8_t> file =
        final_lead_in(member_name, compressed.size(), data.size(), crc16_update(0, data.data(), data.size()));
    file.insert(file.end(), compressed.begin(), compressed.end());
    return file;
}

}  // namespace qnpack
