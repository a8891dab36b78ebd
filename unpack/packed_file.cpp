// The packed file container: the size word, the member header, the trailer
// word and the extension records, then the compressed data of the one
// member, which the block decoder turns into the file named in the header.
#include "unpack/packed_file.h"

#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "unpack/bit_input.h"
#include "unpack/block_decoder.h"
#include "unpack/crc.h"
#include "unpack/member_name.h"
#include "unpack/member_state.h"
#include "unpack/packed_format.h"
#include "unpack/unpack_status.h"

namespace {

constexpr int seek_from_current = 1;

enum class member_use { extract, extract_keeping_damaged, test };

// The header bytes were read in full, so its fields can be described.
bool header_read;

// Two single-byte reads of packed_stream, the first the low byte. The end of
// the file records unpack_truncated_header and gives 0, so that no loop
// takes it for a length.
std::uint16_t read_word()
{
    int low = dos::fgetc(packed_stream);
    int high = dos::fgetc(packed_stream);
    if (low < 0 || high < 0) {
        fail_member(unpack_truncated_header);
        return 0;
    }
    return static_cast<std::uint16_t>(low + 256 * high);
}

std::uint16_t header_word(int k)
{
    return static_cast<std::uint16_t>(member_header[k] + 256 * member_header[k + 1]);
}

std::uint32_t header_long(int k)
{
    return header_word(k) + 65536u * header_word(k + 2);
}

const char* member_name()
{
    return reinterpret_cast<const char*>(member_header + member_name_offset);
}

// Skips the extension records: each a length word L (never 0) and L + 2
// further bytes; a zero word ends them.
void skip_extension_records()
{
    for (std::uint16_t length = read_word(); length != 0; length = read_word()) {
        if (dos::fseek(packed_stream, length + 2L, seek_from_current) != 0) {
            fail_member(unpack_truncated_header);
            return;
        }
    }
}

// Reads the size word, the header, the trailer word and the extension
// records. 1 when a member follows and packed_stream stands at its first
// compressed byte; 0 when header_size is 0 or the header is unusable
// (member_status says which).
int read_member_header()
{
    header_size = read_word();
    if (member_status != unpack_ok || header_size == 0) {
        return 0;
    }
    if (header_size < member_name_offset || header_size >= member_header_capacity) {
        fail_member(unpack_bad_header_size);
        return 0;
    }
    running_crc = crc_start;
    if (dos::fread(member_header, 1, header_size, packed_stream) != header_size) {
        fail_member(unpack_truncated_header);
        return 0;
    }
    update_crc(member_header, header_size);
    header_read = true;
    trailer_word = read_word();
    packed_bytes_left = header_long(packed_size_offset);
    unpacked_size = header_long(unpacked_size_offset);
    // A NUL stored inside the name area ends the name there.
    member_header[header_size] = 0;
    if (member_status == unpack_ok) {
        skip_extension_records();
    }
    return member_status == unpack_ok ? 1 : 0;
}

// True when creating the member would write over the packed file itself
// (its own name in the current directory, or a link to it there): the
// packed file would be cut short while it is being read.
bool is_own_packed_file(const char* path)
{
    return dos::samefile(path, member_name()) == 1;
}

// True when the current drive, where the member is written, has room for
// it. The old file of that name stays until the new one is complete, so
// the whole member must fit beside it.
bool member_fits()
{
    long long free_bytes = dos::diskfree(0);
    return free_bytes < 0 || static_cast<long long>(unpacked_size) <= free_bytes;
}

std::uint16_t header_word_16()
{
    return header_word(word_16_offset);
}

// Creates the member's file under its stored name in the current directory,
// decodes into it and closes it. On any failure, and for a damaged member
// unless it is kept, the write is abandoned: a file of that name that was
// there before stays exactly as it was.
void extract_member(bool keep_damaged)
{
    if (!member_fits()) {
        fail_member(unpack_no_room);
        return;
    }
    output_stream = dos::fopen(member_name(), "wb");
    if (output_stream == nullptr) {
        fail_member(unpack_cannot_create);
        return;
    }
    decode_member();
    if (member_status == unpack_ok && !keep_damaged &&
        member_check_of(trailer_word, header_word_16(), running_crc) == check_damaged) {
        fail_member(unpack_crc_mismatch);
    }
    if (member_status != unpack_ok) {
        dos::fdiscard(output_stream);
    } else if (dos::fclose(output_stream) != 0) {
        fail_member(unpack_close_failed);
    }
    output_stream = nullptr;
}

void describe(packed_file_report* report, bool has_member, bool decoded)
{
    std::memset(report, 0, sizeof *report);
    report->outcome = member_status;
    report->has_member = has_member;
    report->decoded = decoded;
    report->header_size = header_size;
    if (!has_member) {
        return;
    }
    std::snprintf(report->member_name, sizeof report->member_name, "%s", member_name());
    report->packed_size = header_long(packed_size_offset);
    report->unpacked_size = unpacked_size;
    report->word_0 = header_word(0);
    report->byte_2 = member_header[2];
    report->byte_3 = member_header[3];
    report->word_4 = header_word(4);
    report->word_6 = header_word(6);
    report->word_16 = header_word_16();
    report->trailer_word = trailer_word;
    report->running_crc = running_crc;
    report->check = member_check_of(trailer_word, report->word_16, running_crc);
    report->output_bytes = output_bytes;
}

int unpack_packed_file(const char* path, member_use use, packed_file_report* report)
{
    member_status = unpack_ok;
    header_size = 0;
    header_read = false;
    output_bytes = 0;
    packed_stream = dos::fopen(path, "rb");
    if (packed_stream == nullptr) {
        fail_member(unpack_cannot_open);
        describe(report, false, false);
        return member_status;
    }
    build_crc_table();
    bool decoded = false;
    if (read_member_header() == 1) {
        if (!is_bare_dos_name(member_name())) {
            fail_member(unpack_bad_member_name);
        } else if (use != member_use::test && is_own_packed_file(path)) {
            fail_member(unpack_member_is_packed_file);
        } else if (use != member_use::test) {
            extract_member(use == member_use::extract_keeping_damaged);
            decoded = member_status == unpack_ok || member_status == unpack_crc_mismatch;
        } else {
            decode_member();
            decoded = member_status == unpack_ok;
        }
    }
    dos::fclose(packed_stream);
    packed_stream = nullptr;
    describe(report, header_read, decoded);
    return member_status;
}

}  // namespace

int member_check_of(std::uint16_t trailer, std::uint16_t word_16, std::uint16_t crc)
{
    if (trailer == crc || word_16 == crc) {
        return check_verified;
    }
    return trailer == 0 && word_16 == 0 ? check_unverified : check_damaged;
}

int extract_packed_file(const char* path)
{
    packed_file_report report;
    return extract_packed_file_report(path, &report);
}

int extract_packed_file_report(const char* path, packed_file_report* report)
{
    return unpack_packed_file(path, member_use::extract, report);
}

int extract_packed_file_keeping_damaged(const char* path, packed_file_report* report)
{
    return unpack_packed_file(path, member_use::extract_keeping_damaged, report);
}

int test_packed_file(const char* path, packed_file_report* report)
{
    return unpack_packed_file(path, member_use::test, report);
}
