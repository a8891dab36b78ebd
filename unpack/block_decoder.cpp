// The compressed data of a member, field by field in the order it is read.
// Bits are taken most significant first; the widths and symbols are named
// in packed_format.h.
//
// data       blocks; every member starts a block of its own
// block      header, then block_size times: symbol [distance]
// header     block_size        block_size_bits; 0 stands for 65536
//            length code       small code, length_code_count_bits count,
//                              with the zero run
//            symbol lengths    symbol_count_bits count n, then length-code
//                              symbols until n lengths are known (a count of
//                              0: one symbol of symbol_count_bits, as below)
//            distance code     small code, distance_code_count_bits count,
//                              without the zero run
// small code count n; 0 means one symbol s in the same width follows, and
//            every code of s takes no bits. Otherwise n lengths, each
//            aux_length_bits bits, and when they hold aux_length_escape a
//            row of 1 bits ended by a 0 bit, each 1 adding one. The zero run:
//            after the zero_run_position-th length, zero_run_count_bits bits
//            giving further zero lengths.
// length-code symbol
//            single_zero_symbol                     one zero length
//            short_zero_run_symbol, short_run_bits  short_run_min + r zeros
//            long_zero_run_symbol, long_run_bits    long_run_min + r zeros
//            first_length_symbol and above          the length symbol - 2
// symbol     below literal_count the byte itself; from there on a match of
//            symbol - match_length_bias bytes, and its distance follows
// distance   class k of the distance code, then for k >= 2 the k - 1 low
//            bits of the offset 2^(k-1) + bits (class 0 is offset 0, class 1
//            offset 1); the match starts offset + 1 bytes back in the
//            window_size window
//
// The length code and the distance code are canonical codes over
// aux_lengths and aux_table, the symbol code over symbol_lengths and
// symbol_table; the length code is used up before the distance code is read.
#include "unpack/block_decoder.h"

#include <cstring>

#include "platform/dos.h"
#include "unpack/bit_input.h"
#include "unpack/code_table.h"
#include "unpack/crc.h"
#include "unpack/unpack_status.h"

static_assert(length_code_count >= distance_code_count, "s->aux_lengths holds either code");

namespace {

// The block header: 16 bits of block size (0 stands for 65536), then the
// length code, the symbol code's lengths and the distance code, in this
// order, since the length and distance codes share aux_lengths, aux_table
// and their tree nodes.
void read_block_header(unpack_state* s)
{
    s->block_codes_left = static_cast<std::uint16_t>(get_bits(s, block_size_bits));
    read_aux_lengths(s, length_code_count, length_code_count_bits, zero_run_position);
    if (s->member_status == unpack_ok) {
        read_symbol_lengths(s);
    }
    if (s->member_status == unpack_ok) {
        read_aux_lengths(s, distance_code_count, distance_code_count_bits, no_zero_run);
    }
    if (s->member_status != unpack_ok) {
        // The codes are half built: no later code may use them.
        s->block_codes_left = 0;
    }
}

// Reads one length of the length or distance code: 3 bits, and when they
// are 7, a row of 1 bits ended by a 0 bit (at most 13 looked at), each 1
// adding one to the length.
unsigned read_one_aux_length(unpack_state* s)
{
    unsigned bits = next_16_bits(s);
    unsigned v = bits >> (16 - aux_length_bits);
    if (v == aux_length_escape) {
        for (unsigned mask = 1u << (15 - aux_length_bits); (bits & mask) != 0; mask >>= 1) {
            ++v;
        }
    }
    // An escaped length also consumed its 1 bits and the 0 that ends them.
    fill_bits(s, v < aux_length_escape ? aux_length_bits : aux_length_bits + (v - aux_length_escape) + 1);
    return v;
}

// A code-length code of the length code: the table gives the symbol or the
// tree node of its first 8 bits, the walk looks at the bits after them, and
// the whole code is consumed at once.
unsigned read_length_code(unpack_state* s)
{
    unsigned bits = next_16_bits(s);
    unsigned c = s->aux_table[bits >> (16 - aux_table_bits)];
    for (unsigned mask = 1u << (15 - aux_table_bits); c >= length_code_count; mask >>= 1) {
        c = (bits & mask) != 0 ? s->tree.right[c] : s->tree.left[c];
    }
    fill_bits(s, s->aux_lengths[c]);
    return c;
}

// One code of the symbol or distance code: its first table_bits bits index
// table, which gives the symbol of a code no longer than that, consumed
// whole; for a longer code it gives a tree node, and the walk goes on one
// node per further bit after those table_bits are consumed.
[[gnu::always_inline]] inline unsigned decode_code(unpack_state* s, const std::uint16_t* table, unsigned table_bits,
                                                   unsigned count, const std::uint8_t* lengths)
{
    unsigned j = table[next_16_bits(s) >> (16 - table_bits)];
    if (j < count) {
        fill_bits(s, lengths[j]);
        return j;
    }
    fill_bits(s, table_bits);
    unsigned bits = next_16_bits(s);
    for (unsigned mask = 0x8000; j >= count; mask >>= 1) {
        j = (bits & mask) != 0 ? s->tree.right[j] : s->tree.left[j];
    }
    fill_bits(s, lengths[j] - table_bits);
    return j;
}

// The next symbol of the current block, reading a block header first when
// the last block is used up (0 when that header is bad). Inlined into the
// decoding loop, which spends most of its time here.
[[gnu::always_inline]] inline unsigned next_symbol(unpack_state* s)
{
    if (s->block_codes_left == 0) {
        read_block_header(s);
        if (s->member_status != unpack_ok) {
            return 0;
        }
    }
    --s->block_codes_left;
    return decode_code(s, s->symbol_table, symbol_table_bits, symbol_count, s->symbol_lengths);
}

// The offset of a match: its distance class, then the class's low bits.
[[gnu::always_inline]] inline unsigned next_distance(unpack_state* s)
{
    unsigned j = decode_code(s, s->aux_table, aux_table_bits, distance_code_count, s->aux_lengths);
    if (j == 0) {
        return 0;
    }
    // Class j: offsets 2^(j-1) to 2^j - 1, the low j - 1 bits sent as is.
    return (1u << (j - 1)) + get_bits(s, j - 1);
}

// Writes the window out when it is full and starts it again.
inline void wrap_window(unpack_state* s, unsigned& r)
{
    if (r == window_size) {
        write_output(s, s->decode_window, window_size);
        r = 0;
    }
}

// Moves count bytes (Word's size to twice that) as memmove would: the first
// and the last Word of them, both read before either is written, which
// between them cover every byte.
template <typename Word>
inline void move_ends(std::uint8_t* to, const std::uint8_t* source, unsigned count)
{
    Word head;
    Word tail;
    std::memcpy(&head, source, sizeof head);
    std::memcpy(&tail, source + count - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Moves count bytes (at most 16) as memmove would, without its call.
inline void move_short(std::uint8_t* to, const std::uint8_t* source, unsigned count)
{
    if (count >= 8) {
        move_ends<std::uint64_t>(to, source, count);
    } else if (count >= 4) {
        move_ends<std::uint32_t>(to, source, count);
    } else {
        for (unsigned k = 0; k < count; ++k) {
            to[k] = source[k];
        }
    }
}

// Copies length bytes from window position from to r, as one byte after
// another would: in pieces that end at the window's end, each moved at once
// unless it reads bytes that the same piece writes (from just before r);
// those repeat the output byte by byte.
void copy_match(unpack_state* s, unsigned& r, unsigned from, unsigned length)
{
    while (length > 0) {
        unsigned piece = length;
        if (piece > window_size - r) {
            piece = window_size - r;
        }
        if (piece > window_size - from) {
            piece = window_size - from;
        }
        std::uint8_t* to = s->decode_window + r;
        const std::uint8_t* source = s->decode_window + from;
        if (from < r && r - from < piece) {
            // Overlapping: the bytes just written are read again.
            for (unsigned k = 0; k < piece; ++k) {
                to[k] = source[k];
            }
        } else if (piece <= 16) {
            move_short(to, source, piece);
        } else {
            // The source ahead of the destination reads only bytes not yet
            // written over, as a forward copy does.
            std::memmove(to, source, piece);
        }
        r += piece;
        from = (from + piece) & (window_size - 1);
        length -= piece;
        wrap_window(s, r);
    }
}

}  // namespace

void read_aux_lengths(unpack_state* s, int count, int count_bits, int zero_run_after)
{
    unsigned n = get_bits(s, static_cast<unsigned>(count_bits));
    if (n == 0) {
        // Single-symbol form: every code of it consumes no bits.
        unsigned single = get_bits(s, static_cast<unsigned>(count_bits));
        if (single >= static_cast<unsigned>(count)) {
            fail_member(s, unpack_bad_single_symbol);
            return;
        }
        std::memset(s->aux_lengths, 0, static_cast<std::size_t>(count));
        for (std::uint16_t& entry : s->aux_table) {
            entry = static_cast<std::uint16_t>(single);
        }
        return;
    }
    if (n > static_cast<unsigned>(count)) {
        fail_member(s, unpack_count_too_large);
        return;
    }
    unsigned i = 0;
    while (i < n) {
        s->aux_lengths[i++] = static_cast<std::uint8_t>(read_one_aux_length(s));
        if (static_cast<int>(i) == zero_run_after) {
            unsigned zeros = get_bits(s, zero_run_count_bits);
            if (i + zeros > static_cast<unsigned>(count)) {
                fail_member(s, unpack_run_past_table);
                return;
            }
            std::memset(s->aux_lengths + i, 0, zeros);
            i += zeros;
        }
    }
    std::memset(s->aux_lengths + i, 0, static_cast<std::size_t>(count) - i);
    if (build_code_table(count, s->aux_lengths, aux_table_bits, s->aux_table, &s->tree) != unpack_ok) {
        fail_member(s, unpack_incomplete_code);
    }
}

void read_symbol_lengths(unpack_state* s)
{
    unsigned n = get_bits(s, symbol_count_bits);
    if (n == 0) {
        unsigned single = get_bits(s, symbol_count_bits);
        if (single >= symbol_count) {
            fail_member(s, unpack_bad_single_symbol);
            return;
        }
        std::memset(s->symbol_lengths, 0, sizeof s->symbol_lengths);
        for (std::uint16_t& entry : s->symbol_table) {
            entry = static_cast<std::uint16_t>(single);
        }
        return;
    }
    if (n > symbol_count) {
        fail_member(s, unpack_count_too_large);
        return;
    }
    unsigned i = 0;
    while (i < n) {
        unsigned c = read_length_code(s);
        if (c >= first_length_symbol) {
            s->symbol_lengths[i++] = static_cast<std::uint8_t>(c - (first_length_symbol - 1));
            continue;
        }
        unsigned run = 1;
        if (c == short_zero_run_symbol) {
            run = short_run_min + get_bits(s, short_run_bits);
        } else if (c == long_zero_run_symbol) {
            run = long_run_min + get_bits(s, long_run_bits);
        }
        if (i + run > symbol_count) {
            fail_member(s, unpack_run_past_table);
            return;
        }
        std::memset(s->symbol_lengths + i, 0, run);
        i += run;
    }
    std::memset(s->symbol_lengths + i, 0, symbol_count - i);
    if (build_code_table(symbol_count, s->symbol_lengths, symbol_table_bits, s->symbol_table, &s->tree) != unpack_ok) {
        fail_member(s, unpack_incomplete_code);
    }
}

void write_output(unpack_state* s, const std::uint8_t* bytes, unsigned count)
{
    s->running_crc = crc16_update(s->running_crc, bytes, count);
    s->output_bytes += count;
    if (s->sink.write != nullptr && !s->sink.write(s->sink.context, bytes, count)) {
        fail_member(s, unpack_write_failed);
    }
}

void decode_member(unpack_state* s)
{
    s->output_bytes = 0;
    s->decode_window = static_cast<std::uint8_t*>(dos::malloc(window_size));
    if (s->decode_window == nullptr) {
        fail_member(s, unpack_no_memory);
        return;
    }
    // Matches that reach back before the member's first byte read zeros.
    std::memset(s->decode_window, 0, window_size);
    init_bits(s);
    // Each member starts with a block header of its own, so that what it
    // decodes to never depends on the packed file extracted before it.
    s->block_codes_left = 0;

    // 64 bits, so that a last match near 4 GB cannot wrap the count.
    std::uint64_t produced = 0;
    unsigned r = 0;
    while (produced < s->unpacked_size) {
        unsigned symbol = next_symbol(s);
        if (s->member_status != unpack_ok) {
            break;
        }
        if (symbol < literal_count) {
            s->decode_window[r++] = static_cast<std::uint8_t>(symbol);
            wrap_window(s, r);
            ++produced;
        } else {
            unsigned length = symbol - match_length_bias;
            produced += length;
            copy_match(s, r, (r - next_distance(s) - 1) & (window_size - 1), length);
        }
        // More zero bits past the budget than a member may need end it at once.
        if (bits_overrun(s)) {
            fail_member(s, unpack_data_overrun);
        }
        if (s->member_status != unpack_ok) {
            break;
        }
    }
    if (s->member_status == unpack_ok && bits_overrun(s)) {
        fail_member(s, unpack_data_overrun);
    }
    if (s->member_status == unpack_ok && r != 0) {
        write_output(s, s->decode_window, r);
    }
    dos::free(s->decode_window);
    s->decode_window = nullptr;
}
