// The whole state of decoding one packed file, as one record: where the
// bytes come from and where the member goes, the container's fields, the
// bit input, the three codes and the window. Nothing of the decoder lives
// outside it, so one decoder serves the installer's DOS files, qnpack's
// host files and bytes held in memory alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unpack/packed_format.h"

// Where the packed file's bytes come from: read fills buffer with up to
// count bytes and returns how many it gave; fewer only at the end of the
// data (or on a read error, which the decoder takes for the end).
struct unpack_source {
    std::size_t (*read)(void* context, std::uint8_t* buffer, std::size_t count);
    void* context;
};

// Where the member's bytes go: write takes count bytes and returns true
// when all of them were taken. A sink without write decodes for a test.
struct unpack_sink {
    bool (*write)(void* context, const std::uint8_t* bytes, std::size_t count);
    void* context;
};

// The member header's bytes plus the NUL stored after them: 18 bytes of
// fields (up to member_name_offset) and a name of up to 1025 characters.
constexpr int member_header_capacity = 1044;
// Bytes read from the source and not yet taken into bit_buffer: pieces of
// 32 KiB, so that reading costs few calls of the source.
constexpr int input_buffer_size = 32768;
// Lookup-table widths: a code no longer than this is found by one lookup.
constexpr int symbol_table_bits = 12;
constexpr int aux_table_bits = 8;  // the length code and the distance code
// Enough nodes for the 510-symbol code (2 x 510 - 1).
constexpr int tree_size = 1019;
// The decode window: window_size bytes of history before the bytes of the
// output piece being made (window_size of them unless the state's owner
// asks for larger pieces), and room for the last match to run past the
// piece's end, with the eight bytes a match copy may write beyond its last
// byte.
constexpr int window_slack = max_match + 16;
// The largest output piece a state may ask for.
constexpr unsigned max_output_piece_size = 1u << 20;
// A lookup-table entry: a symbol or tree node with the bits its lookup
// consumes (code_table.h).
using code_entry = std::uint32_t;

// Tree nodes of the codes longer than their table: node n follows a 0 bit
// to left[n] and a 1 bit to right[n]; a value below the code's symbol count
// is a symbol, one at or above it another node.
struct code_tree {
    std::uint16_t left[tree_size];
    std::uint16_t right[tree_size];
};

struct unpack_state {
    unpack_source source;
    unpack_sink sink;
    // The first failure of the packed file; unpack_ok while none.
    int member_status;

    // The container (packed_file.cpp).
    std::uint16_t header_size;
    std::uint8_t member_header[member_header_capacity];
    bool header_read;  // all header_size bytes of it
    std::uint16_t trailer_word;
    std::uint32_t unpacked_size;
    // Over the header bytes and the output bytes (crc.h).
    std::uint16_t running_crc;

    // The bit input (bit_input.h). The unconsumed bits taken in so far, the
    // next one in bit 63, and how many there are: at least 16 after every
    // fill, so that a code of up to 16 bits is looked at without a call.
    std::uint64_t bit_buffer;
    std::uint8_t bit_count;
    // Compressed bytes that may still be read: the member's packed_size at
    // first. Once it is 0 and input_buffer is used up, every byte is 0.
    std::uint32_t packed_bytes_left;
    std::uint8_t input_buffer[input_buffer_size];
    std::uint16_t input_next;
    std::uint16_t input_end;
    // Zero bytes taken in after the budget ran out, and zero bytes taken in
    // for bytes of the budget that the source lacked.
    std::uint32_t bytes_past_budget;
    std::uint32_t bytes_missing;

    // The block decoder (block_decoder.h). The length code and the distance
    // code share aux_lengths (the larger of the two), aux_table and their
    // tree nodes.
    std::uint8_t symbol_lengths[symbol_count];
    code_entry symbol_table[1 << symbol_table_bits];
    std::uint8_t aux_lengths[length_code_count];
    code_entry aux_table[1 << aux_table_bits];
    code_tree tree;
    std::uint16_t block_codes_left;
    // The bytes of each write to the sink: window_size (also for 0 or any
    // smaller value), as the installer writes; a tool writing a large
    // member asks for larger pieces (at most max_output_piece_size), which
    // cost fewer writes. Kept from one packed file to the next.
    std::uint32_t output_piece_size;
    // window_size + the piece + window_slack bytes (2 * window_size +
    // window_slack for pieces of window_size) while a member is decoded.
    std::uint8_t* decode_window;
    // Bytes handed to the sink for the member (beyond unpacked_size when
    // the last match runs past it).
    std::uint64_t output_bytes;
};
