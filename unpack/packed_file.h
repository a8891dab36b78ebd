// Packed files: one compressed member behind a member header. Extracting
// one, and what a packed file holds and how its extraction went, for tools
// that look into packed files (qnpack list and test); the same decoder does
// the work either way. The installer's functions take a DOS path and keep
// their own unpack_state; the others decode from any source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "unpack/unpack_state.h"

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

// Whether creating member_name in the current directory would write over
// the packed file itself (its own name there, or a link to it). A check
// without is_packed_file finds nothing.
struct packed_file_self {
    bool (*is_packed_file)(const void* context, const char* member_name);
    const void* context;
};

// The packed file read from source, decoded with state: its header, the
// name rule, then its member into sink (a sink without write: decoded
// without writing, as test_packed_file does). A damaged member is no
// failure here. Describes the file in report; 0, or the unpack_outcome of
// the first failure.
int decode_packed_source(unpack_state* state, unpack_source source, unpack_sink sink, packed_file_report* report);

// The packed file read from source, extracted with state into the current
// DOS directory as extract_packed_file_report does (self tells the packed
// file itself); with keep_damaged, a damaged member is kept as decoded and
// is no failure: the caller reads report.check.
int extract_packed_source(unpack_state* state, unpack_source source, bool keep_damaged, packed_file_self self,
                          packed_file_report* report);

// A source over a DOS stream open for reading.
unpack_source dos_file_source(dos::FILE* stream);

// A source over bytes held in memory; input keeps its position.
struct memory_input {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t next;
};
unpack_source memory_source(memory_input* input);

// Decodes the member of the packed file at path without creating any file
// and describes it in report. 0, or the unpack_outcome of the first failure
// (unpack_cannot_create and the write failures do not occur); a damaged
// member is no failure here: report.check says so.
int test_packed_file(const char* path, packed_file_report* report);
