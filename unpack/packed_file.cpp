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
#include "unpack/packed_format.h"
#include "unpack/unpack_status.h"

namespace {

// The installer's decoder: one packed file at a time.
unpack_state installer_state;

// Reads count bytes from the source. False when it has fewer.
bool read_bytes(unpack_state* s, std::uint8_t* buffer, std::size_t count)
{
    return s->source.read(s->source.context, buffer, count) == count;
}

// Two bytes of the source, the first the low byte. The end of the data
// records unpack_truncated_header and gives 0, so that no loop takes it for
// a length.
std::uint16_t read_word(unpack_state* s)
{
    std::uint8_t bytes[2];
    if (!read_bytes(s, bytes, sizeof bytes)) {
        fail_member(s, unpack_truncated_header);
        return 0;
    }
    return static_cast<std::uint16_t>(bytes[0] + 256 * bytes[1]);
}

std::uint16_t header_word(const unpack_state* s, int k)
{
    return static_cast<std::uint16_t>(s->member_header[k] + 256 * s->member_header[k + 1]);
}

std::uint32_t header_long(const unpack_state* s, int k)
{
    return header_word(s, k) + 65536u * header_word(s, k + 2);
}

const char* member_name(const unpack_state* s)
{
    return reinterpret_cast<const char*>(s->member_header + member_name_offset);
}

// Skips the extension records: each a length word L (never 0) and L + 2
// further bytes, read and dropped (input_buffer is not in use yet); a zero
// word ends them.
void skip_extension_records(unpack_state* s)
{
    for (std::uint16_t length = read_word(s); length != 0; length = read_word(s)) {
        for (std::size_t left = length + 2u; left > 0;) {
            std::size_t piece = left < sizeof s->input_buffer ? left : sizeof s->input_buffer;
            if (!read_bytes(s, s->input_buffer, piece)) {
                fail_member(s, unpack_truncated_header);
                return;
            }
            left -= piece;
        }
    }
}

// Starts the state on a packed file read from source.
void start_packed_file(unpack_state* s, unpack_source source, unpack_sink sink)
{
    s->source = source;
    s->sink = sink;
    s->member_status = unpack_ok;
    s->header_size = 0;
    s->header_read = false;
    s->output_bytes = 0;
    s->running_crc = 0;
}

// Reads the size word, the header, the trailer word and the extension
// records. 1 when a member follows and the source stands at its first
// compressed byte; 0 when header_size is 0 or the header is unusable
// (member_status says which).
int read_member_header(unpack_state* s)
{
    s->header_size = read_word(s);
    if (s->member_status != unpack_ok || s->header_size == 0) {
        return 0;
    }
    if (s->header_size < member_name_offset || s->header_size >= member_header_capacity) {
        fail_member(s, unpack_bad_header_size);
        return 0;
    }
    if (!read_bytes(s, s->member_header, s->header_size)) {
        fail_member(s, unpack_truncated_header);
        return 0;
    }
    s->running_crc = crc16_update(crc_start, s->member_header, s->header_size);
    s->header_read = true;
    s->trailer_word = read_word(s);
    s->packed_bytes_left = header_long(s, packed_size_offset);
    s->unpacked_size = header_long(s, unpacked_size_offset);
    // A NUL stored inside the name area ends the name there.
    s->member_header[s->header_size] = 0;
    if (s->member_status == unpack_ok) {
        skip_extension_records(s);
    }
    return s->member_status == unpack_ok ? 1 : 0;
}

int member_check(const unpack_state* s)
{
    return member_check_of(s->trailer_word, header_word(s, word_16_offset), s->running_crc);
}

// True when the current drive, where the member is written, has room for
// it. The old file of that name stays until the new one is complete, so
// the whole member must fit beside it.
bool member_fits(const unpack_state* s)
{
    long long free_bytes = dos::diskfree(0);
    return free_bytes < 0 || static_cast<long long>(s->unpacked_size) <= free_bytes;
}

bool write_to_stream(void* context, const std::uint8_t* bytes, std::size_t count)
{
    return dos::fwrite(bytes, 1, count, static_cast<dos::FILE*>(context)) == count;
}

// Creates the member's file under its stored name in the current directory,
// decodes into it and closes it. On any failure, and for a damaged member
// unless it is kept, the write is abandoned: a file of that name that was
// there before stays exactly as it was.
void extract_member(unpack_state* s, bool keep_damaged)
{
    if (!member_fits(s)) {
        fail_member(s, unpack_no_room);
        return;
    }
    dos::FILE* output_stream = dos::fopen(member_name(s), "wb");
    if (output_stream == nullptr) {
        fail_member(s, unpack_cannot_create);
        return;
    }
    s->sink = unpack_sink{write_to_stream, output_stream};
    decode_member(s);
    s->sink = unpack_sink{};
    if (s->member_status == unpack_ok && !keep_damaged && member_check(s) == check_damaged) {
        fail_member(s, unpack_crc_mismatch);
    }
    if (s->member_status != unpack_ok) {
        dos::fdiscard(output_stream);
    } else if (dos::fclose(output_stream) != 0) {
        fail_member(s, unpack_close_failed);
    }
}

void describe(const unpack_state* s, packed_file_report* report, bool decoded)
{
    std::memset(report, 0, sizeof *report);
    report->outcome = s->member_status;
    report->has_member = s->header_read;
    report->decoded = decoded;
    report->header_size = s->header_size;
    if (!s->header_read) {
        return;
    }
    std::snprintf(report->member_name, sizeof report->member_name, "%s", member_name(s));
    report->packed_size = header_long(s, packed_size_offset);
    report->unpacked_size = s->unpacked_size;
    report->word_0 = header_word(s, 0);
    report->byte_2 = s->member_header[2];
    report->byte_3 = s->member_header[3];
    report->word_4 = header_word(s, 4);
    report->word_6 = header_word(s, 6);
    report->word_16 = header_word(s, word_16_offset);
    report->trailer_word = s->trailer_word;
    report->running_crc = s->running_crc;
    report->check = member_check(s);
    report->output_bytes = s->output_bytes;
}

std::size_t read_from_stream(void* context, std::uint8_t* buffer, std::size_t count)
{
    return dos::fread(buffer, 1, count, static_cast<dos::FILE*>(context));
}

std::size_t read_from_memory(void* context, std::uint8_t* buffer, std::size_t count)
{
    auto* input = static_cast<memory_input*>(context);
    std::size_t left = input->size - input->next;
    std::size_t got = count < left ? count : left;
    std::memcpy(buffer, input->bytes + input->next, got);
    input->next += got;
    return got;
}

bool is_named_path(const void* context, const char* name)
{
    return dos::samefile(static_cast<const char*>(context), name) == 1;
}

// Opens the packed file at path for one of the functions below.
int unpack_dos_file(const char* path, bool extract, packed_file_report* report)
{
    unpack_state* s = &installer_state;
    dos::FILE* packed_stream = dos::fopen(path, "rb");
    if (packed_stream == nullptr) {
        start_packed_file(s, unpack_source{}, unpack_sink{});
        fail_member(s, unpack_cannot_open);
        describe(s, report, false);
        return s->member_status;
    }
    int result = extract ? extract_packed_source(s, dos_file_source(packed_stream), false,
                                                 packed_file_self{is_named_path, path}, report)
                         : decode_packed_source(s, dos_file_source(packed_stream), unpack_sink{}, report);
    dos::fclose(packed_stream);
    return result;
}

}  // namespace

int member_check_of(std::uint16_t trailer, std::uint16_t word_16, std::uint16_t crc)
{
    if (trailer == crc || word_16 == crc) {
        return check_verified;
    }
    return trailer == 0 && word_16 == 0 ? check_unverified : check_damaged;
}

int decode_packed_source(unpack_state* state, unpack_source source, unpack_sink sink, packed_file_report* report)
{
    start_packed_file(state, source, sink);
    bool decoded = false;
    if (read_member_header(state) == 1) {
        if (!is_bare_dos_name(member_name(state))) {
            fail_member(state, unpack_bad_member_name);
        } else {
            decode_member(state);
            decoded = state->member_status == unpack_ok;
        }
    }
    describe(state, report, decoded);
    return state->member_status;
}

int extract_packed_source(unpack_state* state, unpack_source source, bool keep_damaged, packed_file_self self,
                          packed_file_report* report)
{
    start_packed_file(state, source, unpack_sink{});
    bool decoded = false;
    if (read_member_header(state) == 1) {
        if (!is_bare_dos_name(member_name(state))) {
            fail_member(state, unpack_bad_member_name);
        } else if (self.is_packed_file != nullptr && self.is_packed_file(self.context, member_name(state))) {
            fail_member(state, unpack_member_is_packed_file);
        } else {
            extract_member(state, keep_damaged);
            decoded = state->member_status == unpack_ok || state->member_status == unpack_crc_mismatch;
        }
    }
    describe(state, report, decoded);
    return state->member_status;
}

unpack_source dos_file_source(dos::FILE* stream)
{
    return unpack_source{read_from_stream, stream};
}

unpack_source memory_source(memory_input* input)
{
    return unpack_source{read_from_memory, input};
}

int extract_packed_file(const char* path)
{
    packed_file_report report;
    return extract_packed_file_report(path, &report);
}

int extract_packed_file_report(const char* path, packed_file_report* report)
{
    return unpack_dos_file(path, true, report);
}

int test_packed_file(const char* path, packed_file_report* report)
{
    return unpack_dos_file(path, false, report);
}
