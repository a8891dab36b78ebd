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
// incomplete output is left behind. A member whose check words show it
// damaged (see member_check) fails with unpack_crc_mismatch.
int extract_packed_file(const char* path);

// How a decoded member stands against the two check words the format
// offers, the trailer word and the header word at offset 16. Packers that
// record no check leave both 0.
enum member_check : int {
    check_verified,    // one of the two equals the running CRC
    check_unverified,  // both are 0
    check_damaged,     // otherwise
};
int member_check_of(std::uint16_t trailer, std::uint16_t word_16, std::uint16_t crc);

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
    // Over the header bytes and the output bytes, and the member_check it
    // gives; meaningful when decoded.
    std::uint16_t running_crc;
    int check;
    // Bytes the member decoded to (more than unpacked_size when its last
    // match runs past it, so possibly above 4 GiB).
    std::uint64_t output_bytes;
};

// Extracts like extract_packed_file and describes the file in report.
// Same result: 0, or the unpack_outcome of the first failure.
int extract_packed_file_report(const char* path, packed_file_report* report);

// The same, except that a damaged member (check_damaged) is kept as
// decoded and the result is 0: the caller reads report.check.
int extract_packed_file_keeping_damaged(const char* path, packed_file_report* report);

// Decodes the member of the packed file at path without creating any file
// and describes it in report. 0, or the unpack_outcome of the first failure
// (unpack_cannot_create and the write failures do not occur); a damaged
// member is no failure here: report.check says so.
int test_packed_file(const char* path, packed_file_report* report);
