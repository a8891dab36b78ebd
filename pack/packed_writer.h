// Writing packed files: one member behind the member header the installer
// reads, and the names the distribution gives them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qnpack {

// True for a bare DOS 8.3 name: 1 to 8 name characters, optionally a dot and
// 1 to 3 extension characters, upper case letters, digits and the DOS
// punctuation ! # $ % & ' ( ) - @ ^ _ ` { } ~; device names such as CON or
// LPT1 are refused, since creating them would write to a device.
bool is_valid_dos_name(std::string_view name);

// The member name a host file gets by default: its base name in upper case.
// The result may still fail is_valid_dos_name.
std::string default_member_name(std::string_view host_path);

// The distribution's name for a packed member: the last character of the
// extension becomes "_" (QNE.EXE gives QNE.EX_), a name without extension
// gets "._" (FORMS gives FORMS._).
std::string distribution_name(std::string_view member_name);

// Packs the file at in_path into a new file at out_path under member_name
// (which must be valid) with compression level 1 to 9. The output is
// written through the DOS layer, with out_path's folder mounted on a fresh
// emulated machine (reset before and after): out_path's name must be one
// DOS can hold, in upper case unless the file is already there. It replaces
// a file already there only once complete. Returns true on success;
// otherwise error holds a one-line reason and out_path is as it was.
bool pack_file(const std::string& out_path, const std::string& in_path, const std::string& member_name, int level,
               std::string& error);

// The whole packed file for a member held in memory.
std::vector<uint8_t> pack_buffer(std::span<const uint8_t> data, const std::string& member_name, int level);

}  // namespace qnpack
