// Packing a host file into a packed file on the host (the checks on both
// paths, and the output replaced whole) or in memory. The packing itself is the packer's
// (pack/packed_writer.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qnpack {

// The member name a host file gets by default: its base name in upper case.
// The result may still fail is_valid_dos_name.
std::string default_member_name(std::string_view host_path);

// Packs the file at in_path into a new file at out_path under member_name
// (which must be valid) with compression level 1 to 9. The output is
// written beside a file already at out_path and replaces it only once
// complete; only a plain file is ever replaced. Returns true on success;
// otherwise error holds a one-line reason and out_path is as it was.
bool pack_file(const std::string& out_path, const std::string& in_path, const std::string& member_name, int level,
               std::string& error);

// The same into memory: bytes holds the whole packed file on success.
bool pack_to_memory(const std::string& in_path, const std::string& member_name, int level,
                    std::vector<std::uint8_t>& bytes, std::string& error);

// Reads the whole host file at in_path into bytes for packing it under
// member_name (which must be valid), after pack_file's checks on in_path
// and, when given, on out_path. false with a one-line reason.
bool read_member(const std::string& in_path, const std::string& member_name, const std::string* out_path,
                 std::vector<std::uint8_t>& bytes, std::string& error);

// Writes the packed file of a member whose compressed data is made
// (data_crc: the CRC of its bytes from 0) to out_path, replaced whole as
// pack_file replaces it. false with a one-line reason.
bool write_compressed(const std::string& out_path, const std::string& member_name,
                      std::span<const std::uint8_t> compressed, std::uint64_t unpacked_size, std::uint16_t data_crc,
                      std::string& error);

// The same packed file into bytes, for the member read from in_path.
bool compressed_to_memory(const std::string& in_path, const std::string& member_name,
                          std::span<const std::uint8_t> compressed, std::uint64_t unpacked_size, std::uint16_t data_crc,
                          std::vector<std::uint8_t>& bytes, std::string& error);

// Reads the whole host file at in_path into bytes. false with a one-line
// reason.
bool read_whole(const std::string& in_path, std::vector<std::uint8_t>& bytes, std::string& error);

// Copies the host file at in_path to out_path as it is, with pack_file's
// checks on out_path and its whole replacement.
bool copy_whole(const std::string& out_path, const std::string& in_path, std::string& error);

}  // namespace qnpack
