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
#include "unpack/member_state.h"
#include "unpack/unpack_status.h"

std::uint8_t symbol_lengths[symbol_count];
std::uint16_t symbol_table[1 << symbol_table_bits];
std::uint8_t aux_lengths[length_code_count];
std::uint16_t aux_table[1 << aux_table_bits];
std::uint16_t block_codes_left;
std::uint8_t* decode_window;
std::uint64_t output_bytes;

static_assert(length_code_count >= distance_code_count, "aux_lengths holds either code");

namespace {

// The block header: 16 bits of block size (0 stands for 65536), then the
// length code, the symbol code's lengths and the distance code, in this
// order, since the length and distance codes share aux_lengths, aux_table
// and their tree nodes.
void read_block_header()
{
    block_codes_left = static_cast<std::uint16_t>(get_bits(block_size_bits));
    read_aux_lengths(length_code_count, length_code_count_bits, zero_run_position);
    if (member_status == unpack_ok) {
        read_symbol_lengths();
    }
    if (member_status == unpack_ok) {
        read_aux_lengths(distance_code_count, distance_code_count_bits, no_zero_run);
    }
    if (member_status != unpack_ok) {
        // The codes are half built: no later code may use them.
        block_codes_left = 0;
    }
}

// Reads one length of the length or distance code: 3 bits, and when they
// are 7, a row of 1 bits ended by a 0 bit (at most 13 looked at), each 1
// adding one to the length.
unsigned read_one_aux_length()
{
    unsigned bits = next_16_bits();
    unsigned v = bits >> (16 - aux_length_bits);
    if (v == aux_length_escape) {
        for (unsigned mask = 1u << (15 - aux_length_bits); (bits & mask) != 0; mask >>= 1) {
            ++v;
        }
    }
    // An escaped length also consumed its 1 bits and the 0 that ends them.
    fill_bits(v < aux_length_escape ? aux_length_bits : aux_length_bits + (v - aux_length_escape) + 1);
    return v;
}

// A code-length code of the length code: the table gives the symbol or the
// tree node of its first 8 bits, the walk looks at the bits after them, and
// the whole code is consumed at once.
unsigned read_length_code()
{
    unsigned bits = next_16_bits();
    unsigned c = aux_table[bits >> (16 - aux_table_bits)];
    for (unsigned mask = 1u << (15 - aux_table_bits); c >= length_code_count; mask >>= 1) {
        c = (bits & mask) != 0 ? tree_right[c] : tree_left[c];
    }
    fill_bits(aux_lengths[c]);
    return c;
}

// One code of the symbol or distance code: its first table_bits bits index
// table, which gives the symbol of a code no longer than that, consumed
// whole; for a longer code it gives a tree node, and the walk goes on one
// node per further bit after those table_bits are consumed.
[[gnu::always_inline]] inline unsigned decode_code(const std::uint16_t* table, unsigned table_bits, unsigned count,
                                                   const std::uint8_t* lengths)
{
    unsigned j = table[next_16_bits() >> (16 - table_bits)];
    if (j < count) {
        fill_bits(lengths[j]);
        return j;
    }
    fill_bits(table_bits);
    unsigned bits = next_16_bits();
    for (unsigned mask = 0x8000; j >= count; mask >>= 1) {
        j = (bits & mask) != 0 ? tree_right[j] : tree_left[j];
    }
    fill_bits(lengths[j] - table_bits);
    return j;
}

// The next symbol of the current block, reading a block header first when
// the last block is used up (0 when that header is bad). Inlined into the
// decoding loop, which spends most of its time here.
[[gnu::always_inline]] inline unsigned next_symbol()
{
    if (block_codes_left == 0) {
        read_block_header();
        if (member_status != unpack_ok) {
            return 0;
        }
    }
    --block_codes_left;
    return decode_code(symbol_table, symbol_table_bits, symbol_count, symbol_lengths);
}

// The offset of a match: its distance class, then the class's low bits.
[[gnu::always_inline]] inline unsigned next_distance()
{
    unsigned j = decode_code(aux_table, aux_table_bits, distance_code_count, aux_lengths);
    if (j == 0) {
        return 0;
    }
    // Class j: offsets 2^(j-1) to 2^j - 1, the low j - 1 bits sent as is.
    return (1u << (j - 1)) + get_bits(j - 1);
}

// Writes the window out when it is full and starts it again.
inline void wrap_window(unsigned& r)
{
    if (r == window_size) {
        write_output(decode_window, window_size);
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
void copy_match(unsigned& r, unsigned from, unsigned length)
{
    while (length > 0) {
        unsigned piece = length;
        if (piece > window_size - r) {
            piece = window_size - r;
        }
        if (piece > window_size - from) {
            piece = window_size - from;
        }
        std::uint8_t* to = decode_window + r;
        const std::uint8_t* source = decode_window + from;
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
        wrap_window(r);
    }
}

}  // namespace

void read_aux_lengths(int count, int count_bits, int zero_run_after)
{
    unsigned n = get_bits(static_cast<unsigned>(count_bits));
    if (n == 0) {
        // Single-symbol form: every code of it consumes no bits.
        unsigned s = get_bits(static_cast<unsigned>(count_bits));
        if (s >= static_cast<unsigned>(count)) {
            fail_member(unpack_bad_single_symbol);
            return;
        }
        std::memset(aux_lengths, 0, static_cast<std::size_t>(count));
        for (std::uint16_t& entry : aux_table) {
            entry = static_cast<std::uint16_t>(s);
        }
        return;
    }
    if (n > static_cast<unsigned>(count)) {
        fail_member(unpack_count_too_large);
        return;
    }
    unsigned i = 0;
    while (i < n) {
        aux_lengths[i++] = static_cast<std::uint8_t>(read_one_aux_length());
        if (static_cast<int>(i) == zero_run_after) {
            unsigned zeros = get_bits(zero_run_count_bits);
            if (i + zeros > static_cast<unsigned>(count)) {
                fail_member(unpack_run_past_table);
                return;
            }
            std::memset(aux_lengths + i, 0, zeros);
            i += zeros;
        }
    }
    std::memset(aux_lengths + i, 0, static_cast<std::size_t>(count) - i);
    if (build_code_table(count, aux_lengths, aux_table_bits, aux_table) != unpack_ok) {
        fail_member(unpack_incomplete_code);
    }
}

void read_symbol_lengths()
{
    unsigned n = get_bits(symbol_count_bits);
    if (n == 0) {
        unsigned s = get_bits(symbol_count_bits);
        if (s >= symbol_count) {
            fail_member(unpack_bad_single_symbol);
            return;
        }
        std::memset(symbol_lengths, 0, sizeof symbol_lengths);
        for (std::uint16_t& entry : symbol_table) {
            entry = static_cast<std::uint16_t>(s);
        }
        return;
    }
    if (n > symbol_count) {
        fail_member(unpack_count_too_large);
        return;
    }
    unsigned i = 0;
    while (i < n) {
        unsigned c = read_length_code();
        if (c >= first_length_symbol) {
            symbol_lengths[i++] = static_cast<std::uint8_t>(c - (first_length_symbol - 1));
            continue;
        }
        unsigned run = 1;
        if (c == short_zero_run_symbol) {
            run = short_run_min + get_bits(short_run_bits);
        } else if (c == long_zero_run_symbol) {
            run = long_run_min + get_bits(long_run_bits);
        }
        if (i + run > symbol_count) {
            fail_member(unpack_run_past_table);
            return;
        }
        std::memset(symbol_lengths + i, 0, run);
        i += run;
    }
    std::memset(symbol_lengths + i, 0, symbol_count - i);
    if (build_code_table(symbol_count, symbol_lengths, symbol_table_bits, symbol_table) != unpack_ok) {
        fail_member(unpack_incomplete_code);
    }
}

unsigned decode_symbol()
{
    return next_symbol();
}

unsigned decode_distance()
{
    return next_distance();
}

void write_output(const std::uint8_t* bytes, unsigned count)
{
    update_crc(bytes, count);
    output_bytes += count;
    if (output_stream != nullptr && dos::fwrite(bytes, 1, count, output_stream) != count) {
        fail_member(unpack_write_failed);
    }
}

void decode_member()
{
    output_bytes = 0;
    decode_window = static_cast<std::uint8_t*>(dos::malloc(window_size));
    if (decode_window == nullptr) {
        fail_member(unpack_no_memory);
        return;
    }
    // Matches that reach back before the member's first byte read zeros.
    std::memset(decode_window, 0, window_size);
    init_bits();
    // Each member starts with a block header of its own, so that what it
    // decodes to never depends on the packed file extracted before it.
    block_codes_left = 0;

    // 64 bits, so that a last match near 4 GB cannot wrap the count.
    std::uint64_t produced = 0;
    unsigned r = 0;
    while (produced < unpacked_size) {
        unsigned s = next_symbol();
        if (member_status != unpack_ok) {
            break;
        }
        if (s < literal_count) {
            decode_window[r++] = static_cast<std::uint8_t>(s);
            wrap_window(r);
            ++produced;
        } else {
            unsigned length = s - match_length_bias;
            produced += length;
            copy_match(r, (r - next_distance() - 1) & (window_size - 1), length);
        }
        // Consumed bits past the budget end the member at once.
        if (bits_overrun()) {
            fail_member(unpack_data_overrun);
        }
        if (member_status != unpack_ok) {
            break;
        }
    }
    if (member_status == unpack_ok && bits_overrun()) {
        fail_member(unpack_data_overrun);
    }
    if (member_status == unpack_ok && r != 0) {
        write_output(decode_window, r);
    }
    dos::free(decode_window);
    decode_window = nullptr;
}
