// The extraction state of the packed file now being read: its streams and
// the member header. One set serves the whole run, one packed file at a
// time.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "unpack/packed_format.h"

// The member header's bytes plus the NUL stored after them: 18 bytes of
// fields (up to member_name_offset) and a name of up to 1025 characters.
constexpr int member_header_capacity = 1044;

extern dos::FILE* packed_stream;  // the packed file, read as raw bytes
extern dos::FILE* output_stream;  // the member's file; nullptr while decoding for a test
extern std::uint16_t header_size;
extern std::uint8_t member_header[member_header_capacity];
extern std::uint16_t trailer_word;  // read, not interpreted
extern std::uint32_t unpacked_size;
