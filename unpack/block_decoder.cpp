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
    unsigned c = entry_value(s->aux_table[bits >> (16 - aux_table_bits)]);
    for (unsigned mask = 1u << (15 - aux_table_bits); c >= length_code_count; mask >>= 1) {
        c = (bits & mask) != 0 ? s->tree.right[c] : s->tree.left[c];
    }
    fill_bits(s, s->aux_lengths[c]);
    return c;
}

// The symbol of a code longer than its table: from the tree node of its
// table entry, one node per bit of bits (the 16 bits after the table's, the
// first in bit 15), until a value below the code's symbol count.
inline unsigned walk_tree(const code_tree* tree, unsigned node, unsigned bits, unsigned count)
{
    for (unsigned mask = 0x8000; node >= count; mask >>= 1) {
        node = (bits & mask) != 0 ? tree->right[node] : tree->left[node];
    }
    return node;
}

// One code of the symbol or distance code: its first table_bits bits index
// table, whose entry gives the symbol of a code no longer than that with
// the bits to consume; for a longer code it gives a tree node, and the walk
// goes on one node per further bit after those table_bits are consumed.
inline unsigned decode_code(unpack_state* s, const code_entry* table, unsigned table_bits, unsigned count,
                            const std::uint8_t* lengths)
{
    code_entry entry = table[next_16_bits(s) >> (16 - table_bits)];
    if (entry_value(entry) < count) {
        fill_bits(s, entry_length(entry));
        return entry_value(entry);
    }
    fill_bits(s, table_bits);
    unsigned j = walk_tree(&s->tree, entry_value(entry), next_16_bits(s), count);
    fill_bits(s, lengths[j] - table_bits);
    return j;
}

// The next symbol of the current block, reading a block header first when
// the last block is used up (0 when that header is bad).
unsigned decode_symbol(unpack_state* s)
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

// The offset of a match (its distance minus one): its distance class, then
// the class's low bits.
unsigned decode_distance(unpack_state* s)
{
    unsigned j = decode_code(s, s->aux_table, aux_table_bits, distance_code_count, s->aux_lengths);
    if (j == 0) {
        return 0;
    }
    // Class j: offsets 2^(j-1) to 2^j - 1, the low j - 1 bits sent as is.
    return (1u << (j - 1)) + get_bits(s, j - 1);
}

// The decode window holds window_size bytes of history and after them the
// output piece being made: r, the position of the next byte, runs from
// window_size up. Once the piece is whole, it is written and the window
// moves down by the piece's size: its last window_size bytes become the
// history, and what a last match wrote past the piece starts the next one.
inline unsigned piece_size(const unpack_state* s)
{
    return s->output_piece_size;
}

inline unsigned piece_end(const unpack_state* s)
{
    return window_size + piece_size(s);
}

inline void write_full_piece(unpack_state* s, unsigned& r)
{
    if (r >= piece_end(s)) {
        const unsigned piece = piece_size(s);
        write_output(s, s->decode_window + window_size, piece);
        std::memmove(s->decode_window, s->decode_window + piece, r - piece);
        r -= piece;
    }
}

// Copies a match of length bytes from distance bytes back to to, as one
// byte after another would, eight bytes at a time: each word read is
// written already. The first two words go without a test, as most matches
// are that short. A distance below eight first lays down a whole number of
// its repeats, at least eight bytes, which the words then copy. May write
// up to thirteen bytes past the match (the window's slack).
inline void copy_match(std::uint8_t* to, unsigned distance, unsigned length)
{
    const std::uint8_t* from = to - distance;
    if (distance >= 8) [[likely]] {
        std::memcpy(to, from, 8);
        std::memcpy(to + 8, from + 8, 8);
        for (unsigned k = 16; k < length; k += 8) {
            std::memcpy(to + k, from + k, 8);
        }
        return;
    }
    if (distance == 1) {
        std::uint64_t word = std::uint64_t{0x0101010101010101} * from[0];
        for (unsigned k = 0; k < length; k += 8) {
            std::memcpy(to + k, &word, 8);
        }
        return;
    }
    // The smallest multiple of the distance that is at least 8.
    constexpr unsigned repeat_span[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    unsigned repeats = repeat_span[distance];
    unsigned k = 0;
    for (; k < repeats && k < length; ++k) {
        to[k] = from[k];
    }
    for (from = to - repeats; k < length; k += 8) {
        std::memcpy(to + k, from + k, 8);
    }
}

// Emits count copies of byte, the codes of a single literal that take no
// bits: a run, written in pieces. Stops early when writing a piece failed;
// the count emitted is returned.
std::uint64_t emit_run(unpack_state* s, unsigned& r, std::uint8_t byte, std::uint64_t count)
{
    std::uint64_t emitted = 0;
    while (emitted < count && s->member_status == unpack_ok) {
        unsigned piece = piece_end(s) - r;
        if (piece > count - emitted) {
            piece = static_cast<unsigned>(count - emitted);
        }
        std::memset(s->decode_window + r, byte, piece);
        r += piece;
        emitted += piece;
        write_full_piece(s, r);
    }
    return emitted;
}

// One code the careful way, at the edges of the input, the block and the
// member: through the bit input's checked reads.
void decode_step(unpack_state* s, unsigned& r, std::uint64_t& produced)
{
    unsigned symbol = decode_symbol(s);
    if (s->member_status != unpack_ok) {
        return;
    }
    if (symbol < literal_count) {
        s->decode_window[r++] = static_cast<std::uint8_t>(symbol);
        ++produced;
    } else {
        unsigned length = symbol - match_length_bias;
        produced += length;
        copy_match(s->decode_window + r, decode_distance(s) + 1, length);
        r += length;
    }
    write_full_piece(s, r);
}

// The bit input's state held in locals by the fast loop, so that it stays
// in registers while bytes are stored to the window. The bits below count
// are those of the bytes at next: the loop refills without masking them.
struct bit_cursor {
    std::uint64_t buffer;
    std::uint8_t count;
    const std::uint8_t* next;
};

inline unsigned peek_bits(const bit_cursor& bits, unsigned n)
{
    return static_cast<unsigned>(bits.buffer >> (64 - n));
}

inline void consume_bits(bit_cursor& bits, std::uint8_t n)
{
    bits.buffer <<= n;
    bits.count = static_cast<std::uint8_t>(bits.count - n);
}

// Fills the cursor to 57 to 64 bits from the eight bytes at next.
inline void refill_cursor(bit_cursor& bits)
{
    // count is 1 to 64 here.
    bits.buffer |= (big_endian_word(bits.next) >> 1) >> (bits.count - 1);
    unsigned whole = (64u - bits.count) / 8;
    bits.next += whole;
    bits.count = static_cast<std::uint8_t>(bits.count + 8 * whole);
}

// The symbol of an entry of table as decode_code finds it, with every bit
// at hand: the entry's own for a code no longer than the table, else the
// tree walk's.
inline unsigned fast_symbol(bit_cursor& bits, code_entry entry, unsigned table_bits, unsigned count,
                            const std::uint8_t* lengths, const code_tree* tree)
{
    consume_bits(bits, entry_length(entry));
    unsigned j = entry_value(entry);
    if (j >= count) {
        j = walk_tree(tree, j, peek_bits(bits, 16), count);
        consume_bits(bits, static_cast<std::uint8_t>(lengths[j] - table_bits));
    }
    return j;
}

// The low bits after each distance class.
constexpr std::uint8_t class_extra_bits[distance_code_count] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// The offset of a match (its distance minus one) as decode_distance reads
// it: the distance class j, then its j - 1 low bits, which behind a 1 bit
// make 2^(j-1) + bits (and class 0 is offset 0).
inline unsigned fast_offset(const unpack_state* s, bit_cursor& bits)
{
    code_entry entry = s->aux_table[peek_bits(bits, aux_table_bits)];
    unsigned j = fast_symbol(bits, entry, aux_table_bits, distance_code_count, s->aux_lengths, &s->tree);
    unsigned offset = static_cast<unsigned>(((bits.buffer >> 32) | std::uint64_t{1} << 32) >> (33 - j));
    consume_bits(bits, class_extra_bits[j]);
    return offset;
}

// The codes of one stretch of the fast loop: up to steps steps, each a
// literal (followed at once by the next code when that is a literal too) or
// a match, while r is below r_stop. The caller bounds steps by the input
// and the block; the member's end and the window piece's end set r_stop.
void decode_stretch(unpack_state* s, bit_cursor& cursor, unsigned steps, unsigned& codes_left, unsigned& r,
                    unsigned r_stop)
{
    // In locals, which no store to the window can change.
    bit_cursor bits = cursor;
    std::uint8_t* out = s->decode_window + r;
    const std::uint8_t* out_stop = s->decode_window + r_stop;
    // Table entries below this one are literals of codes within the table.
    constexpr code_entry first_non_literal = make_entry(literal_count, 0);
    // Codes taken: one per step, and the literals that follow one.
    unsigned codes = steps;
    for (; steps != 0 && out < out_stop; --steps) {
        // A symbol code takes at most 16 bits, two literals 28.
        if (bits.count < 32) {
            refill_cursor(bits);
        }
        code_entry entry = s->symbol_table[peek_bits(bits, symbol_table_bits)];
        if (entry < first_non_literal) {
            consume_bits(bits, entry_length(entry));
            *out++ = static_cast<std::uint8_t>(entry_value(entry));
            entry = s->symbol_table[peek_bits(bits, symbol_table_bits)];
            if (entry < first_non_literal) {
                consume_bits(bits, entry_length(entry));
                *out++ = static_cast<std::uint8_t>(entry_value(entry));
                ++codes;
            }
            continue;
        }
        unsigned symbol = fast_symbol(bits, entry, symbol_table_bits, symbol_count, s->symbol_lengths, &s->tree);
        if (symbol < literal_count) {
            *out++ = static_cast<std::uint8_t>(symbol);
            continue;
        }
        // A distance takes at most 31 bits: a 20-bit code and 11 bits; one
        // bit is left, as refill_cursor needs.
        if (bits.count < 32) {
            refill_cursor(bits);
        }
        unsigned length = symbol - match_length_bias;
        copy_match(out, fast_offset(s, bits) + 1, length);
        out += length;
    }
    cursor = bits;
    codes_left -= codes - steps;
    r = static_cast<unsigned>(out - s->decode_window);
}

// Steps that surely find their bytes in the avail bytes of input_buffer
// after the cursor: a step consumes at most 47 bits (a 16-bit symbol code,
// a 20-bit distance code and 11 bits), and a refill reads the eight bytes
// that start at most 80 bits, plus the bits of the steps before it, past
// where the cursor started.
inline unsigned steps_within(std::ptrdiff_t avail)
{
    return avail >= 18 ? static_cast<unsigned>((8 * avail - 144) / 47) : 0;
}

// The decoding loop away from the edges: stretches of decode_stretch, each
// followed by the write of a full piece, while the member has two bytes to
// go, the block two codes (a step takes at most two) and the input enough
// bytes. A block of a single literal, whose codes take no bits, is emitted
// as a run. Returns when one of them runs short or a write fails.
void decode_fast(unpack_state* s, unsigned& r, std::uint64_t& produced)
{
    if (s->bytes_missing != 0) {
        return;
    }
    bit_cursor bits{s->bit_buffer, s->bit_count, s->input_buffer + s->input_next};
    const std::uint8_t* input_end = s->input_buffer + s->input_end;
    unsigned codes_left = s->block_codes_left;
    while (produced + 2 <= s->unpacked_size && codes_left >= 2 && s->member_status == unpack_ok) {
        std::uint64_t member_left = s->unpacked_size - produced;
        code_entry entry = s->symbol_table[peek_bits(bits, symbol_table_bits)];
        unsigned r_start = r;
        if (entry_length(entry) == 0 && entry_value(entry) < literal_count) {
            std::uint64_t emitted = emit_run(s, r, static_cast<std::uint8_t>(entry_value(entry)),
                                             codes_left < member_left ? codes_left : member_left);
            produced += emitted;
            codes_left -= static_cast<unsigned>(emitted);
            continue;
        }
        // The stretch starts no step once r passes the piece's end or once
        // fewer than two bytes of the member are left.
        unsigned r_stop = piece_end(s);
        if (member_left - 1 < r_stop - r) {
            r_stop = r + static_cast<unsigned>(member_left - 1);
        }
        unsigned steps = codes_left / 2;
        if (steps_within(input_end - bits.next) < steps) {
            steps = steps_within(input_end - bits.next);
        }
        if (steps == 0) {
            break;
        }
        decode_stretch(s, bits, steps, codes_left, r, r_stop);
        produced += r - r_start;
        write_full_piece(s, r);
    }
    // The bits below count were taken in with the bytes after them.
    s->bit_buffer = bits.count == 0 ? 0 : bits.buffer & ~std::uint64_t{0} << (64 - bits.count);
    s->bit_count = static_cast<std::uint8_t>(bits.count);
    s->input_next = static_cast<std::uint16_t>(bits.next - s->input_buffer);
    s->block_codes_left = static_cast<std::uint16_t>(codes_left);
    // The last step may leave fewer than the 16 bits that the careful way
    // looks at (a block header's size, a code): take in more first.
    if (s->bit_count < 16) {
        refill_bits(s, 0);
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
        fill_single_symbol(s->aux_table, aux_table_bits, single);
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
        fill_single_symbol(s->symbol_table, symbol_table_bits, single);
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
    // No piece is smaller than the window: a match then never runs past
    // more than the slack after the piece's end.
    if (s->output_piece_size < window_size) {
        s->output_piece_size = window_size;
    } else if (s->output_piece_size > max_output_piece_size) {
        s->output_piece_size = max_output_piece_size;
    }
    s->decode_window = static_cast<std::uint8_t*>(dos::malloc(window_size + piece_size(s) + window_slack));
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
    unsigned r = window_size;
    while (produced < s->unpacked_size) {
        decode_fast(s, r, produced);
        if (s->member_status != unpack_ok || produced >= s->unpacked_size) {
            break;
        }
        decode_step(s, r, produced);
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
    if (s->member_status == unpack_ok && r != window_size) {
        write_output(s, s->decode_window + window_size, r - window_size);
    }
    dos::free(s->decode_window);
    s->decode_window = nullptr;
}
