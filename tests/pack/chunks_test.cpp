// The compressed data as a sequence of chunks: each chunk encoded on its
// own (as qnpack pack --dist does, in any thread) and the bits joined give
// the bytes of the streaming encoder, in threads or in turn, at every
// level; and the data decodes across the chunks' edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pack/bit_writer.h"
#include "pack/encoder.h"
#include "pack/packed_writer.h"
#include "pack_helpers.h"
#include "testing/test_support.h"

namespace {

constexpr std::size_t chunk = qnpack::chunk_bytes;

// Random bytes (quick to search) with text and a long run of one short
// pattern around every chunk edge: matches reach back across each edge
// and one match run goes on through it.
bytes across_edges(std::size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    bytes b(n);
    for (auto& x : b) {
        x = static_cast<uint8_t>(gen());
    }
    static const char text[] = "the member window of the block, the code of the length; ";
    for (std::size_t edge = chunk; edge < n + chunk; edge += chunk) {
        const std::size_t from = edge > 6000 ? edge - 6000 : 0;
        for (std::size_t i = from; i < std::min(n, edge + 3000); ++i) {
            b[i] = static_cast<uint8_t>(text[(i - from) % (sizeof text - 1)]);
        }
        for (std::size_t i = edge > 700 ? edge - 700 : 0; i < std::min(n, edge + 900); ++i) {
            b[i] = "abcab"[i % 5];
        }
    }
    return b;
}

struct chunk_case {
    const char* label;
    std::size_t size;
};

// Exactly two chunks, one byte more, a last chunk shorter than a segment,
// one chunk and a little, and nothing.
const chunk_case cases[] = {
    {"two chunks", 2 * chunk},
    {"two chunks and a byte", 2 * chunk + 1},
    {"a short last chunk", chunk + 1000},
    {"one chunk less a byte", chunk - 1},
    {"empty", 0},
};

// The data as --dist makes it: every chunk on its own, in reverse order,
// each after the bytes before it, the bits joined at the end.
bytes encode_by_chunks(const bytes& data, int level)
{
    const std::size_t count = (data.size() + chunk - 1) / chunk;
    std::vector<qnpack::bit_writer> bits(count);
    bool ends_in_bitless_codes = false;
    for (std::size_t c = count; c-- > 0;) {
        const std::size_t begin = c * chunk;
        // More than the window before the chunk: only its last 4096 count.
        const std::size_t prior = std::min<std::size_t>(begin, 3 * qnpack::window_size);
        const std::size_t size = std::min(chunk, data.size() - begin);
        const bool bitless = qnpack::encode_chunk(level, {data.data() + begin - prior, prior + size}, prior, bits[c]);
        if (c + 1 == count) {
            ends_in_bitless_codes = bitless;
        }
    }
    qnpack::bit_writer all;
    for (const qnpack::bit_writer& b : bits) {
        all.append(b);
    }
    qnpack::end_data(all, ends_in_bitless_codes);
    bytes out;
    all.take_bytes(out);
    return out;
}

bytes encode_streaming(const bytes& data, int level, bool in_threads)
{
    std::size_t taken = 0;
    bytes out;
    const qnpack::encode_result r = qnpack::encode(
        level,
        [&](uint8_t* buffer, std::size_t n) {
            // Odd pieces, so that reads never meet the chunks' edges.
            n = std::min({n, data.size() - taken, std::size_t{77777}});
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(taken), n, buffer);
            taken += n;
            return static_cast<long>(n);
        },
        [&](const uint8_t* b, std::size_t n) {
            out.insert(out.end(), b, b + n);
            return true;
        },
        in_threads);
    EXPECT_FALSE(r.read_failed || r.write_failed);
    EXPECT_EQ(r.packed_size, out.size());
    return out;
}

class chunked : public testing::TestWithParam<chunk_case> {};

TEST_P(chunked, each_on_its_own_gives_the_bytes_of_the_stream_in_threads_or_not)
{
    const bytes data = across_edges(GetParam().size, static_cast<uint32_t>(GetParam().size));
    for (int level = qnpack::fastest_level; level <= qnpack::best_level; ++level) {
        const bytes in_turn = encode_streaming(data, level, false);
        EXPECT_TRUE(encode_streaming(data, level, true) == in_turn) << "level " << level;
        EXPECT_TRUE(encode_by_chunks(data, level) == in_turn) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P(sizes, chunked, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<chunk_case>& param_info) {
                             std::string name = param_info.param.label;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Chunks whose data ends in blocks of codes that take no bits: a run of one
// byte a chunk long and a little. Only the last chunk's end gets the zero
// byte after such a block, and the joined chunks decode.
TEST(chunks, a_run_through_chunks_decodes_and_joins_bit_exact)
{
    const bytes data(chunk + 70000, 'A');
    for (int level : {1, 6, 9}) {
        const bytes in_turn = encode_streaming(data, level, false);
        EXPECT_TRUE(encode_by_chunks(data, level) == in_turn) << "level " << level;
        bytes member;
        ASSERT_EQ(unpack_member(qnpack::pack_buffer(data, "RUN.BIN", level), member), 0);
        EXPECT_TRUE(member == data) << "level " << level;
    }
}

// Across the chunks' edges the data decodes with the installer's decoder
// and with an independent one: the window goes on over the edge.
TEST(chunks, data_across_chunk_edges_decodes_with_both_decoders)
{
    const bytes data = across_edges(2 * chunk + 1, 9);
    const std::string dir = support::make_temp_dir("pack-chunks");
    for (int level : {1, 4, 6, 9}) {
        const bytes file = qnpack::pack_buffer(data, "EDGES.BIN", level);
        bytes member;
        ASSERT_EQ(unpack_member(file, member), 0) << "level " << level;
        EXPECT_TRUE(member == data) << "level " << level;
        if (lhasa_available()) {
            bytes decoded;
            std::string reason;
            EXPECT_TRUE(lhasa_decode(read_container(file).data, data, dir, decoded, reason)) << reason;
            EXPECT_TRUE(decoded == data) << "level " << level << ": decoded " << decoded.size() << " bytes";
        }
    }
}

// A table of rising 64-bit numbers (as programs hold them), at the
// input's start or after a chunk of random bytes: priced from the neutral
// model, the optimal parse settles on prices that shun its matches and
// keeps them from segment to segment, which packed it far larger than the
// lazy parse of -5.
bytes number_table_after(std::size_t random_bytes)
{
    std::mt19937 gen(21);
    bytes data(random_bytes);
    for (auto& x : data) {
        x = static_cast<uint8_t>(gen());
    }
    const uint64_t steps[] = {1, 2, 3, 5, 8, 10, 16, 24, 0x10, 0x30};
    for (uint64_t value = 0x16a60; data.size() < random_bytes + 700000;) {
        value += steps[gen() % std::size(steps)];
        for (int b = 0; b < 8; ++b) {
            data.push_back(static_cast<uint8_t>(value >> (8 * b)));
        }
    }
    return data;
}

TEST(chunks, a_number_table_packs_no_larger_at_6_to_9_than_at_5)
{
    for (std::size_t before : {std::size_t{0}, std::size_t{chunk}}) {
        const bytes data = number_table_after(before);
        const std::size_t lazy = qnpack::encode_bytes(data, 5).size();
        for (int level = 6; level <= 9; ++level) {
            EXPECT_LE(qnpack::encode_bytes(data, level).size(), lazy) << "level " << level << ", after " << before;
        }
    }
}

// Joining bit strings at every bit offset gives the bits one writer puts.
TEST(bit_writer, append_joins_at_any_bit)
{
    std::mt19937 gen(3);
    for (int round = 0; round < 200; ++round) {
        qnpack::bit_writer whole;
        qnpack::bit_writer first;
        qnpack::bit_writer second;
        for (int part = 0; part < 2; ++part) {
            const int puts = static_cast<int>(gen() % 40);
            for (int i = 0; i < puts; ++i) {
                const int count = static_cast<int>(gen() % 17);
                const auto value = static_cast<uint32_t>(gen());
                whole.put(value, count);
                (part == 0 ? first : second).put(value, count);
            }
        }
        first.append(second);
        whole.pad_to_byte();
        first.pad_to_byte();
        bytes a;
        bytes b;
        whole.take_bytes(a);
        first.take_bytes(b);
        EXPECT_TRUE(a == b) << "round " << round;
    }
}

}  // namespace
