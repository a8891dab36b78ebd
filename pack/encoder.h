// The compressed data of one member: the whole input as a sequence of
// blocks, streamed through the 4096-byte window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "pack/bit_writer.h"
#include "pack/format.h"

namespace qnpack {

constexpr int fastest_level = 1;
constexpr int best_level = 9;
constexpr int default_level = 6;

// Reads up to `size` bytes into the buffer; returns the count, 0 at the end
// of the input, or -1 when reading failed.
using read_function = std::function<long(uint8_t* buffer, std::size_t size)>;
// Takes the next compressed bytes; returns false when writing failed.
using write_function = std::function<bool(const uint8_t* bytes, std::size_t size)>;

// The compressed data is made of chunks: the input in pieces of
// chunk_bytes (the last one shorter), each a run of whole blocks encoded
// from a fresh start: a fresh finder that first takes in the up to 4096
// bytes before the chunk (so that matches reach back across its start as
// the decoder's window does), prices of the chunk's own, and nothing
// looked at past its end. The chunks' bits follow one another without
// padding. So the data is the same
// whether the chunks are encoded one after the other or each on its own,
// in any thread and any order.
constexpr uint32_t chunk_bytes = 16 * max_block_codes;

struct encode_result {
    uint64_t unpacked_size = 0;
    uint64_t packed_size = 0;  // every compressed byte, the last partial one included
    bool read_failed = false;
    bool write_failed = false;
};

// Compresses everything `read` delivers at level 1 (fastest) to 9
// (smallest). Memory stays the same whatever the input's size. An input
// longer than one segment (64 KiB) is read, parsed and written by stages
// in threads of their own: `read` is then called from another thread than
// the caller's, at the same time as `write` is called from the caller's,
// so the two must not share unguarded state. With in_threads false, or
// where threads cannot be started, everything runs in the caller's thread.
// The bytes written are the same either way.
encode_result encode(int level, const read_function& read, const write_function& write, bool in_threads = true);

// The blocks of one chunk, appended to out. bytes holds prior bytes of
// the input before the chunk (at most window_size of them are looked at;
// none only for the input's first chunk, which starts with other prices)
// and then the chunk itself, at most chunk_bytes. Returns whether the
// last block's codes take no bits (for end_data).
bool encode_chunk(int level, std::span<const uint8_t> bytes, std::size_t prior, bit_writer& out);

// Ends the compressed data written to out, the last chunk's blocks
// already in: pads it to a whole byte, after a zero byte where the last
// block's codes take no bits and its header ends on a byte boundary.
void end_data(bit_writer& out, bool ends_in_bitless_codes);

// The compressed data of a buffer held in memory.
std::vector<uint8_t> encode_bytes(std::span<const uint8_t> input, int level = default_level);

}  // namespace qnpack
