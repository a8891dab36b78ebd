// Packed files read back: the container as the reader takes it apart, the
// running CRC in the trailer word, and the compressed data decoded by an
// independent LZH decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "pack/bit_writer.h"
#include "pack/block_writer.h"
#include "pack/encoder.h"
#include "pack/member_crc.h"
#include "pack/packed_writer.h"
#include "pack_helpers.h"
#include "testing/test_support.h"
#include "tools/qnpack/pack_file.h"
#include "unpack/crc.h"

namespace {

struct packed_case {
    stress_input input;
    int level;
};

void PrintTo(const packed_case& c, std::ostream* os)
{
    *os << c.input.label << " at level " << c.level;
}

std::vector<packed_case> all_cases()
{
    std::vector<packed_case> cases;
    for (const stress_input& in : stress_inputs()) {
        for (int level : {1, 4, 6, 8, 9}) {
            cases.push_back({in, level});
        }
    }
    return cases;
}

class packed_round_trip : public testing::TestWithParam<packed_case> {
protected:
    void SetUp() override
    {
        dir = support::make_temp_dir("pack");
        support::write_file(dir + "/input", to_string(GetParam().input.data));
        std::string error;
        ASSERT_TRUE(qnpack::pack_file(dir + "/OUT._", dir + "/input", "MEMBER.BIN", GetParam().level, error)) << error;
        container = read_container(to_bytes(support::read_file(dir + "/OUT._")));
        ASSERT_TRUE(container.well_formed);
    }
    std::string dir;
    packed_container container;
};

TEST_P(packed_round_trip, container_holds_sizes_name_and_crc)
{
    const bytes& data = GetParam().input.data;
    EXPECT_EQ(container.header_size, 18 + 10);
    EXPECT_EQ(container.member_name, "MEMBER.BIN");
    EXPECT_EQ(container.unpacked_size, data.size());
    EXPECT_EQ(container.packed_size, container.data.size());
    for (std::size_t at : {0, 2, 3, 4, 6, 16}) {
        EXPECT_EQ(container.header[at], 0) << "uninterpreted field at " << at;
    }
    uint16_t crc = crc16_update(0xFFFF, container.header.data(), container.header.size());
    crc = crc16_update(crc, data.data(), data.size());
    EXPECT_EQ(container.trailer, crc);
}

TEST_P(packed_round_trip, independent_decoder_restores_the_bytes)
{
    if (!lhasa_available()) {
        GTEST_SKIP() << "lhasa is not installed";
    }
    bytes decoded;
    std::string reason;
    EXPECT_TRUE(lhasa_decode(container.data, GetParam().input.data, dir, decoded, reason)) << reason;
    EXPECT_TRUE(decoded == GetParam().input.data) << "decoded " << decoded.size() << " bytes";
}

TEST_P(packed_round_trip, installer_extractor_restores_the_bytes)
{
    bytes member;
    ASSERT_EQ(unpack_member(to_bytes(support::read_file(dir + "/OUT._")), member), 0);
    EXPECT_TRUE(member == GetParam().input.data);
}

INSTANTIATE_TEST_SUITE_P(inputs, packed_round_trip, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<packed_case>& param_info) {
                             std::string name = param_info.param.input.label;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name + "_level" + std::to_string(param_info.param.level);
                         });

TEST(member_crc, matches_the_check_value_of_the_digits)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc16_update(0xFFFF, digits, sizeof digits), 0x6F91);
}

TEST(member_crc, zero_extension_combines_with_a_crc_from_zero)
{
    const bytes data = to_bytes("Quintrel distribution member");
    const uint16_t direct = crc16_update(0x1234, data.data(), data.size());
    const uint16_t combined = qnpack::crc_over_zeros(0x1234, data.size()) ^ crc16_update(0, data.data(), data.size());
    EXPECT_EQ(direct, combined);
}

// The CRC one byte and one bit at a time, straight from the polynomial.
uint16_t bitwise_crc(uint16_t crc, const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) {
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
        }
    }
    return crc;
}

TEST(member_crc, equals_the_bitwise_crc_at_every_length_and_alignment)
{
    std::mt19937 random(99);
    bytes data(400);
    for (int round = 0; round < 500; ++round) {
        for (uint8_t& b : data) {
            b = static_cast<uint8_t>(random());
        }
        const std::size_t start = random() % 8;
        const std::size_t length = random() % 390;
        const auto initial = static_cast<uint16_t>(random());
        ASSERT_EQ(crc16_update(initial, data.data() + start, length), bitwise_crc(initial, data.data() + start, length))
            << "round " << round;
    }
}

TEST(member_crc, zero_runs_equal_zero_bytes_fed_one_by_one)
{
    // Every count to 5000 against the byte loop, then counts past 4 GB by
    // splitting them into runs that the loop has checked.
    const bytes zeros(5000, 0);
    std::mt19937 random(7);
    for (std::size_t count = 0; count <= zeros.size(); ++count) {
        const auto crc = static_cast<uint16_t>(random());
        ASSERT_EQ(qnpack::crc_over_zeros(crc, count), bitwise_crc(crc, zeros.data(), count)) << count;
    }
    for (uint64_t count : {uint64_t{1} << 32, (uint64_t{1} << 32) + 4999, uint64_t{0xFFFFFFFFFFFF}}) {
        const auto crc = static_cast<uint16_t>(random());
        uint16_t stepwise = crc;
        for (uint64_t left = count; left > 0;) {
            const uint64_t run = left > 4096 ? (left - 1) / 2 : left;
            stepwise = run == left ? bitwise_crc(stepwise, zeros.data(), run) : qnpack::crc_over_zeros(stepwise, run);
            left -= run;
        }
        EXPECT_EQ(qnpack::crc_over_zeros(crc, count), stepwise) << count;
    }
}

// Blocks whose last codes are long (rare literals after a run of common
// ones, a far match of a rare distance class): the decoder's fast loop
// ends a block with any number of bits left in hand, and the next block
// header, read the careful way, must still see all 16 of its bits. Once
// it saw zeros for those not yet taken in and took the block for another
// size. The block sizes end in 1 bits, which a lost bit changes.
TEST(decoder, blocks_ending_in_long_codes_decode_whatever_the_fast_loop_leaves)
{
    std::mt19937 random(11);
    for (int round = 0; round < 8; ++round) {
        bytes data;
        qnpack::bit_writer out;
        qnpack::block_plan plan;
        for (int b = 0; b < 200; ++b) {
            std::vector<qnpack::token> block;
            const std::size_t count = (random() % 2 == 0 ? 1023 : 2047) - random() % 2;
            while (block.size() + 2 < count) {
                const unsigned kind = random() % 100;
                if (kind < 3 && data.size() > qnpack::window_size) {
                    // Mostly near, once in a while 2048 to 4095 back: a long code and 11 low bits.
                    const auto offset = static_cast<uint16_t>(kind == 0 ? 2048 + random() % 2048 : random() % 4);
                    const int length = qnpack::min_match + static_cast<int>(random() % 8);
                    for (int i = 0; i < length; ++i) {
                        data.push_back(data[data.size() - offset - 1]);
                    }
                    block.push_back({static_cast<uint16_t>(qnpack::match_symbol(length)), offset});
                    continue;
                }
                const auto byte = static_cast<uint8_t>(kind < 90 ? 'a' : kind < 98 ? 'b' : random());
                data.push_back(byte);
                block.push_back({byte, 0});
            }
            for (int rare = 0; rare < 2; ++rare) {
                const auto byte = static_cast<uint8_t>(random());
                data.push_back(byte);
                block.push_back({byte, 0});
            }
            qnpack::plan_block(block, plan, true);
            qnpack::write_block(plan, block, out);
        }
        qnpack::end_data(out, false);
        bytes compressed;
        out.take_bytes(compressed);
        bytes file;
        const qnpack::packed_output to_file{[&](const uint8_t* b, std::size_t n) {
                                                file.insert(file.end(), b, b + n);
                                                return true;
                                            },
                                            [&](uint64_t at, const uint8_t* b, std::size_t n) {
                                                std::copy(b, b + n, file.begin() + static_cast<std::ptrdiff_t>(at));
                                                return true;
                                            }};
        std::string why;
        ASSERT_TRUE(qnpack::write_packed_data(to_file, "CODES.BIN", compressed, data.size(),
                                              crc16_update(0, data.data(), data.size()), why))
            << why;
        bytes member;
        ASSERT_EQ(unpack_member(file, member), 0) << "round " << round;
        EXPECT_TRUE(member == data) << "round " << round;
    }
}

// 70000 bytes of one letter are, from level 6 on, two blocks of one symbol
// whose codes take no bits; the second block's header ends on a byte
// boundary. A decoder that reads ahead of its codes stops there unless a
// byte follows, so the data ends with one zero byte, counted in the packed
// size.
TEST(encoder, data_ending_in_a_bitless_block_on_a_byte_boundary_gets_a_zero_byte)
{
    const bytes data(70000, 'A');
    for (int level : {6, 9}) {
        const bytes compressed = qnpack::encode_bytes(data, level);
        ASSERT_EQ(compressed.size(), 14u) << "level " << level;
        EXPECT_EQ(compressed.back(), 0) << "level " << level;

        const std::string dir = support::make_temp_dir("pack");
        support::write_file(dir + "/input", to_string(data));
        std::string error;
        ASSERT_TRUE(qnpack::pack_file(dir + "/OUT._", dir + "/input", "MEMBER.BIN", level, error)) << error;
        const packed_container container = read_container(to_bytes(support::read_file(dir + "/OUT._")));
        ASSERT_TRUE(container.well_formed);
        EXPECT_TRUE(container.data == compressed);
        bytes member;
        ASSERT_EQ(unpack_member(to_bytes(support::read_file(dir + "/OUT._")), member), 0);
        EXPECT_TRUE(member == data);
        if (lhasa_available()) {
            bytes decoded;
            std::string reason;
            EXPECT_TRUE(lhasa_decode(compressed, data, dir, decoded, reason)) << reason;
            EXPECT_TRUE(decoded == data) << "decoded " << decoded.size() << " bytes";
        }
    }
}

// A copy 4096 bytes back is the only way to shrink two copies of random
// data: the second copy must come out as matches at the window's far end.
TEST(encoder, reaches_back_the_whole_window)
{
    const bytes data = stress_input_named("repeat at distance 4096");
    ASSERT_EQ(data.size(), 8192u);
    EXPECT_LT(qnpack::encode_bytes(data).size(), 4096u + 200u);
}

TEST(encoder, higher_levels_do_not_grow_text)
{
    const bytes text = stress_input_named("several blocks of text");
    const std::size_t fast = qnpack::encode_bytes(text, 1).size();
    const std::size_t normal = qnpack::encode_bytes(text, 6).size();
    const std::size_t best = qnpack::encode_bytes(text, 9).size();
    EXPECT_LE(normal, fast);
    EXPECT_LE(best, normal);
}

TEST(encoder, random_data_grows_only_by_block_headers)
{
    const bytes data = stress_input_named("random");
    EXPECT_LT(qnpack::encode_bytes(data).size(), data.size() + data.size() / 100);
}

}  // namespace

namespace {

// A read function over data that hands out at most `piece(call)` bytes per
// call and fails (-1) once `fail_at` bytes are taken, when given.
qnpack::read_function reader_of(const bytes& data, std::size_t& taken, const std::function<std::size_t(int)>& piece,
                                std::size_t fail_at = SIZE_MAX)
{
    return [&data, &taken, piece, fail_at, calls = 0](uint8_t* buffer, std::size_t size) mutable -> long {
        if (taken >= fail_at) {
            return -1;
        }
        const std::size_t n = std::min({size, data.size() - taken, piece(calls++), fail_at - taken});
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(taken), n, buffer);
        taken += n;
        return static_cast<long>(n);
    };
}

}  // namespace

// The input in odd pieces goes through the same segments as the input in
// one, and the stages in threads write what they write one after the other
// in the caller's thread: the same bytes come out, time after time.
TEST(encoder, pieces_of_any_size_and_threads_pack_to_the_same_bytes)
{
    const bytes text = stress_input_named("several blocks of text");
    const auto any = [](int) { return SIZE_MAX; };
    for (int level = qnpack::fastest_level; level <= qnpack::best_level; ++level) {
        std::size_t taken = 0;
        bytes in_turn;
        const qnpack::encode_result reference = qnpack::encode(
            level, reader_of(text, taken, any),
            [&in_turn](const uint8_t* b, std::size_t n) {
                in_turn.insert(in_turn.end(), b, b + n);
                return true;
            },
            false);
        ASSERT_FALSE(reference.read_failed || reference.write_failed);
        EXPECT_TRUE(qnpack::encode_bytes(text, level) == in_turn) << "level " << level;
        for (int round = 0; round < 3; ++round) {
            taken = 0;
            bytes out;
            const qnpack::encode_result result = qnpack::encode(
                level, reader_of(text, taken, [round](int call) { return 1 + (call * 7919 + round * 131) % 20000; }),
                [&out](const uint8_t* b, std::size_t n) {
                    out.insert(out.end(), b, b + n);
                    return true;
                });
            EXPECT_FALSE(result.read_failed || result.write_failed);
            EXPECT_EQ(result.unpacked_size, text.size());
            EXPECT_EQ(result.packed_size, out.size());
            EXPECT_TRUE(out == in_turn) << "level " << level << ", round " << round;
        }
    }
}

// A failure on either side ends the encoding and is reported, in the first
// segment and in a later one alike, with the stages in threads or not;
// after a failed write nothing more is written.
TEST(encoder, failures_end_the_encoding_and_are_reported)
{
    const bytes text = stress_input_named("several blocks of text");
    // Random bytes fill the output buffer in the first segment already.
    const bytes noise = stress_input_named("several blocks of literals");
    const auto any = [](int) { return SIZE_MAX; };
    for (bool in_threads : {true, false}) {
        for (int level : {3, 6}) {
            const std::string where = "level " + std::to_string(level) + (in_threads ? ", in threads" : ", in turn");
            for (std::size_t fail_at : {std::size_t{0}, std::size_t{1000}, std::size_t{250000}}) {
                std::size_t taken = 0;
                const qnpack::encode_result result = qnpack::encode(
                    level, reader_of(text, taken, any, fail_at), [](const uint8_t*, std::size_t) { return true; },
                    in_threads);
                EXPECT_TRUE(result.read_failed) << where << ", read failing at " << fail_at;
                EXPECT_FALSE(result.write_failed);
            }
            std::size_t taken = 0;
            int writes = 0;
            const qnpack::encode_result result = qnpack::encode(
                level, reader_of(noise, taken, any),
                [&writes](const uint8_t*, std::size_t) {
                    ++writes;
                    return false;
                },
                in_threads);
            EXPECT_TRUE(result.write_failed) << where;
            EXPECT_FALSE(result.read_failed);
            EXPECT_EQ(writes, 1) << where;
        }
    }
}
