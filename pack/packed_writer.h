// Writing packed files: one member behind the member header the installer
// reads, and the names the distribution gives them. The bytes go wherever
// the caller's output puts them (qnpack: a host file replaced whole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pack/encoder.h"

namespace qnpack {

// True for a bare DOS 8.3 name: 1 to 8 name characters, optionally a dot and
// 1 to 3 extension characters, upper case letters, digits and the DOS
// punctuation ! # $ % & ' ( ) - @ ^ _ ` { } ~; device names such as CON or
// LPT1 are refused, since creating them would write to a device.
bool is_valid_dos_name(std::string_view name);

// The distribution's name for a packed member: the last character of the
// extension becomes "_" (QNE.EXE gives QNE.EX_), a name without extension
// gets "._" (FORMS gives FORMS._).
std::string distribution_name(std::string_view member_name);

// Where a packed file goes: write appends bytes, write_at writes bytes over
// some already written (the lead-in, once the sizes are known); each
// returns false when the bytes could not all be written.
struct packed_output {
    std::function<bool(const uint8_t* bytes, std::size_t size)> write;
    std::function<bool(uint64_t at, const uint8_t* bytes, std::size_t size)> write_at;
};

// Writes the packed file for the member that read delivers, under
// member_name (which must be valid) with compression level 1 to 9, to out
// in one pass. true on success; otherwise why is "read error", "write error
// (drive full?)" or "larger than a packed member can hold (4 GiB)", and
// what out holds is no packed file.
bool write_packed(const packed_output& out, const read_function& read, const std::string& member_name, int level,
                  std::string& why);

// Writes the packed file for a member whose compressed data is already
// made (data_crc: the CRC of its unpacked bytes, taken from 0) to out.write
// in one pass; true on success, otherwise why is "write error (drive
// full?)" or "larger than a packed member can hold (4 GiB)".
bool write_packed_data(const packed_output& out, const std::string& member_name, std::span<const uint8_t> compressed,
                       uint64_t unpacked_size, uint16_t data_crc, std::string& why);

// The whole packed file for a member held in memory.
std::vector<uint8_t> pack_buffer(std::span<const uint8_t> data, const std::string& member_name, int level);

}  // namespace qnpack
