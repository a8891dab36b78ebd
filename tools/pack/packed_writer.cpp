/*
 * Builds a packed file with one member: a lead-in with sizes, name and CRC, followed by the
 * compressed data. pack_file streams from disk to disk, so it writes a lead-in with zero sizes
 * first, gathers the sizes and the data CRC while encoding, and then overwrites the start.
 * pack_buffer has everything in memory and builds the lead-in once. Both get the final lead-in
 * from final_lead_in, which joins the header CRC with a data CRC that was started at 0.
 */
#include "tools/pack/packed_writer.h"

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/pack/encoder.h"
#include "tools/pack/little_endian.h"
#include "tools/pack/member_crc.h"
#include "unpack/member_name.h"

namespace qnpack {

namespace {

constexpr std::size_t header_fixed_bytes = 18;  // the fields before the member name
constexpr std::size_t packed_size_offset = 8;
constexpr std::size_t unpacked_size_offset = 12;

// The member header for the sizes and name; every field the reader does
// not interpret is 0.
std::vector<uint8_t> member_header(const std::string& name, uint32_t packed, uint32_t unpacked)
{
    // The zero fill supplies every field not set below. The name follows the fixed fields without
    // a terminator, so its length shows only in the header size: "QNE.EX_" gives 18 + 7 = 25
    // bytes.
    std::vector<uint8_t> header(header_fixed_bytes + name.size(), 0);
    put_long(header, packed_size_offset, packed);
    put_long(header, unpacked_size_offset, unpacked);
    for (std::size_t i = 0; i < name.size(); ++i)
        header[header_fixed_bytes + i] = static_cast<uint8_t>(name[i]);
    return header;
}

// The container's lead-in: the size word, the header, the trailer word
// holding the CRC and the zero word that ends the (absent) extension records.
std::vector<uint8_t> lead_in(const std::vector<uint8_t>& header, uint16_t trailer)
{
    // Two bytes for the size word and four for the trailer word and the closing zero word; a
    // 25-byte header gives a lead-in of 31 bytes, and the compressed data starts right after it.
    std::vector<uint8_t> bytes(2 + header.size() + 4, 0);
    put_word(bytes, 0, static_cast<uint32_t>(header.size()));
    for (std::size_t i = 0; i < header.size(); ++i)
        bytes[2 + i] = header[i];
    put_word(bytes, 2 + header.size(), trailer);
    return bytes;
}

// The final lead-in once the sizes and the CRC of the data (taken from 0)
// are known.
std::vector<uint8_t> final_lead_in(const std::string& name, uint64_t packed, uint64_t unpacked, uint16_t data_crc)
{
    const std::vector<uint8_t> header =
        member_header(name, static_cast<uint32_t>(packed), static_cast<uint32_t>(unpacked));
    const uint16_t header_crc = crc_update(0xFFFF, header.data(), header.size());
    // The header holds the sizes, so its CRC can't be taken until the data has gone by. Moving it
    // over as many zero bytes as there was data and then combining it with the data's own CRC
    // gives the same value as one run over header and data.
    return lead_in(header, crc_over_zeros(header_crc, unpacked) ^ data_crc);
}

bool fail(std::string& error, const std::string& path, const std::string& why)
{
    error = path + ": " + why;
    return false;
}

}  // namespace

// A NUL is refused here because c_str() would end the name there, and the rule below would judge
// only the part before it.
bool is_valid_dos_name(std::string_view name)
{
    // The reader's own rule, in the upper case the distribution stores.
    for (char c : name)
        if (c == '\0' || (c >= 'a' && c <= 'z'))
            return false;
    return is_bare_dos_name(std::string(name).c_str());
}

std::string default_member_name(std::string_view host_path)
{
    std::string name = std::filesystem::path(host_path).filename().string();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The last character of the extension becomes an underscore: "QNE.EXE" gives "QNE.EX_", and
// "README", which has no dot, gives "README._". A name that ends in its dot stays as it is.
std::string distribution_name(std::string_view member_name)
{
    std::string name(member_name);
    if (name.find('.') == std::string::npos)
        return name + "._";
    if (name.back() != '.')
        name.back() = '_';
    return name;
}

bool pack_file(const std::string& out_path, const std::string& in_path, const std::string& member_name, int level,
               std::string& error)
{
    if (!is_valid_dos_name(member_name))
        return fail(error, member_name, "not a bare DOS 8.3 name");
    std::error_code ec;
    const auto size = std::filesystem::file_size(in_path, ec);
    if (ec)
        return fail(error, in_path, ec.message());
    if (size > 0xFFFFFFFFu)
        return fail(error, in_path, "larger than a packed member can hold (4 GiB)");
    // This has to come before the output is opened, since truncating would empty the input. An
    // output that doesn't exist yet compares as not equivalent and passes.
    if (std::filesystem::equivalent(in_path, out_path, ec))
        return fail(error, out_path, "is the input file");

    std::ifstream in(in_path, std::ios::binary);
    if (!in)
        return fail(error, in_path, "cannot open");
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    if (!out)
        return fail(error, out_path, "cannot create");

    // The sizes are known only at the end: a lead-in of the final length
    // goes first and is rewritten once the data is written.
    const std::vector<uint8_t> placeholder = lead_in(member_header(member_name, 0, 0), 0);
    // The length of a lead-in depends only on the length of the name, so the final one covers this
    // one exactly and the compressed data never has to move.
    out.write(reinterpret_cast<const char*>(placeholder.data()), static_cast<std::streamsize>(placeholder.size()));
    uint16_t data_crc = 0;
    const encode_result result = encode(
        level,
        [&](uint8_t* buffer, std::size_t n) -> long {
            in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
            // Reaching the end sets the eof and fail bits but not bad, so a short last block is no
            // error; gcount then tells how many bytes it has, 0 once nothing is left.
            if (in.bad())
                return -1;
            const auto got = static_cast<std::size_t>(in.gcount());
            data_crc = crc_update(data_crc, buffer, got);
            return static_cast<long>(got);
        },
        [&](const uint8_t* bytes, std::size_t n) {
            out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
            return out.good();
        });

    bool ok = !result.read_failed && !result.write_failed;
    std::string why = result.read_failed ? "read error" : "write error";
    // The size check at the start isn't enough: the input may have grown since, and the packed
    // size is known only now. Both must fit the header's 32-bit fields.
    if (ok && (result.unpacked_size > 0xFFFFFFFFu || result.packed_size > 0xFFFFFFFFu)) {
        ok = false;
        why = "larger than a packed member can hold (4 GiB)";
    }
    if (ok) {
        const std::vector<uint8_t> lead =
            final_lead_in(member_name, result.packed_size, result.unpacked_size, data_crc);
        out.seekp(0);
        out.write(reinterpret_cast<const char*>(lead.data()), static_cast<std::streamsize>(lead.size()));
        // Closing flushes what is still buffered, so the stream's state is read only afterwards; a
        // disk that fills up at this point still counts as a write error.
        out.close();
        ok = !out.fail();
    }
    if (!ok) {
        out.close();
        // An incomplete output is not left behind. The result of the removal is ignored so that
        // the first failure is the one reported.
        std::filesystem::remove(out_path, ec);
        return fail(error, result.read_failed ? in_path : out_path, why);
    }
    return true;
}

std::vector<uint8_t> pack_buffer(std::span<const uint8_t> data, const std::string& member_name, int level)
{
    const std::vector<uint8_t> compressed = encode_bytes(data, level);
    std::vector<uint8_t> file =
        final_lead_in(member_name, compressed.size(), data.size(), crc_update(0, data.data(), data.size()));
    file.insert(file.end(), compressed.begin(), compressed.end());
    return file;
}

}  // namespace qnpack
