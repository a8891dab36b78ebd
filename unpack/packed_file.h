// Packed files: one compressed member behind a member header. Extracting
// one, and what a packed file holds and how its extraction went, for tools
// that look into packed files (qnpack list and test); the same decoder does
// the work either way.
#pragma once

#include <cstdint>

#include "unpack/member_state.h"

// Extracts the member of the packed file at path into the current
// directory, under its stored name. 0 when the member was extracted (or the
// file holds none); non-zero when anything failed, in which case no
// incomplete output is left behind.
int extract_packed_file(const char* path);

// What a packed file holds and how its extraction went.
struct packed_file_report {
    int outcome;      // unpack_outcome: unpack_ok or the first failure
    bool has_member;  // false when header_size is 0 or the header is unreadable
    bool decoded;     // the member's data was decoded to its end
    std::uint16_t header_size;
    // As stored, up to the first NUL (possibly not a usable name).
    char member_name[member_header_capacity - member_name_offset];
    std::uint32_t packed_size;
    std::uint32_t unpacked_size;
    // The fields the installer reads and does not interpret.
    std::uint16_t word_0;
    std::uint8_t byte_2;
    std::uint8_t byte_3;
    std::uint16_t word_4;
    std::uint16_t word_6;
    std::uint16_t word_16;
    std::uint16_t trailer_word;
    // Over the header bytes and the output bytes; meaningful when decoded.
    std::uint16_t running_crc;
    // Bytes the member decoded to (more than unpacked_size when its last
    // match runs past it, so possibly above 4 GiB).
    std::uint64_t output_bytes;
};

// Extracts like extract_packed_file and describes the file in report.
// Same result: 0, or the unpack_outcome of the first failure.
int extract_packed_file_report(const char* path, packed_file_report* report);

// Decodes the member of the packed file at path without creating any file
// and describes it in report. 0, or the unpack_outcome of the first failure
// (unpack_cannot_create and the write failures do not occur).
int test_packed_file(const char* path, packed_file_report* report);
