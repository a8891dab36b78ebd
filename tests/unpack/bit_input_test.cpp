// The bit input: most significant bit first, within the member's budget,
// zeros past it.
#include "unpack/bit_input.h"

#include <gtest/gtest.h>

#include <string>

#include "unpack/packed_file.h"
#include "unpack/unpack_status.h"

namespace {

class bit_input : public testing::Test {
protected:
    // Starts the bit input on bytes with the given budget.
    void open_data(const std::string& bytes, std::uint32_t budget)
    {
        data = bytes;
        input = memory_input{reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0};
        state.source = memory_source(&input);
        state.packed_bytes_left = budget;
        state.member_status = unpack_ok;
        init_bits(&state);
    }
    unsigned get_bits(unsigned n)
    {
        return ::get_bits(&state, n);
    }
    void fill_bits(unsigned n)
    {
        ::fill_bits(&state, n);
    }
    unsigned next_16_bits() const
    {
        return ::next_16_bits(&state);
    }
    bool bits_overrun() const
    {
        return ::bits_overrun(&state);
    }
    // Consumes count zero bits past the budget, none of which may be a 1.
    void consume_zeros(unsigned count)
    {
        for (; count >= 16; count -= 16) {
            ASSERT_EQ(get_bits(16), 0u);
        }
        ASSERT_EQ(get_bits(count), 0u);
    }

    std::string data;
    memory_input input{};
    unpack_state state{};
};

TEST_F(bit_input, init_reads_the_first_two_bytes)
{
    open_data("\x12\x34\x56", 3);
    EXPECT_EQ(next_16_bits(), 0x1234u);
    EXPECT_EQ(get_bits(8), 0x12u);
    EXPECT_EQ(next_16_bits(), 0x3456u);
}

TEST_F(bit_input, get_bits_takes_the_top_bits_and_zero_takes_none)
{
    open_data("\xA5\x0F\xF0", 3);
    EXPECT_EQ(get_bits(0), 0u);
    EXPECT_EQ(next_16_bits(), 0xA50Fu);
    EXPECT_EQ(get_bits(3), 0x5u);    // 101
    EXPECT_EQ(get_bits(9), 0x050u);  // 0 0101 0000
    // A count above 8 reads as many bytes as it needs in one call.
    fill_bits(17);
    EXPECT_EQ(next_16_bits(), 0x0000u);  // the last 12 real bits and 5 zeros dropped
    EXPECT_EQ(state.member_status, unpack_ok);
}

TEST_F(bit_input, budget_of_one_byte_then_zero_bits)
{
    // The byte after the budget is never read.
    open_data("\xFF\xFF\xFF", 1);
    EXPECT_EQ(next_16_bits(), 0xFF00u);
    EXPECT_EQ(get_bits(16), 0xFF00u);
    EXPECT_EQ(get_bits(16), 0u);
    EXPECT_EQ(input.next, 1u);
}

TEST_F(bit_input, budget_of_zero_gives_zero_bits_up_to_the_bound)
{
    open_data("\xFF\xFF", 0);
    EXPECT_EQ(next_16_bits(), 0u);
    consume_zeros(zero_bits_past_budget);
    EXPECT_FALSE(bits_overrun());
    EXPECT_EQ(get_bits(1), 0u);
    EXPECT_TRUE(bits_overrun());
}

TEST_F(bit_input, zero_bits_past_the_budget_count_from_its_end)
{
    open_data("\x80\x00\x00", 3);
    EXPECT_EQ(get_bits(16), 0x8000u);
    EXPECT_EQ(get_bits(8), 0u);
    EXPECT_FALSE(bits_overrun());  // exactly 24 bits consumed of 24
    consume_zeros(zero_bits_past_budget);
    EXPECT_FALSE(bits_overrun());
    fill_bits(1);
    EXPECT_TRUE(bits_overrun());
}

TEST_F(bit_input, end_of_file_inside_the_budget_is_a_failure)
{
    open_data("\x12", 5);
    EXPECT_EQ(state.member_status, unpack_truncated_data);
}

TEST_F(bit_input, end_of_file_fails_once_the_next_16_bits_reach_past_it)
{
    // Three bytes of a budget of 5000: the first 8 bits can be consumed with
    // 16 more looked at; one bit more and the look-ahead needs a fourth byte.
    open_data("\x12\x34\x56", 5000);
    EXPECT_EQ(state.member_status, unpack_ok);
    EXPECT_EQ(get_bits(7), 0x09u);
    EXPECT_EQ(get_bits(1), 0u);
    EXPECT_EQ(state.member_status, unpack_ok);
    EXPECT_EQ(next_16_bits(), 0x3456u);
    fill_bits(1);
    EXPECT_EQ(state.member_status, unpack_truncated_data);
}

TEST_F(bit_input, a_long_budget_reads_on_across_the_input_pieces)
{
    // 10000 bytes 0, 1, 2, ... 255, 0, ... read back in codes of 12 bits and
    // in single bytes, with the budget ending exactly at the last byte.
    std::string bytes;
    for (int i = 0; i < 10000; ++i) {
        bytes += static_cast<char>(i & 0xFF);
    }
    open_data(bytes, 10000);
    for (int i = 0; i + 3 <= 9999; i += 3) {
        unsigned expected = static_cast<unsigned>(((i & 0xFF) << 16) | (((i + 1) & 0xFF) << 8) | ((i + 2) & 0xFF));
        ASSERT_EQ(get_bits(12), expected >> 12) << i;
        ASSERT_EQ(get_bits(12), expected & 0xFFF) << i;
    }
    EXPECT_EQ(get_bits(8), 9999u & 0xFF);
    EXPECT_EQ(state.member_status, unpack_ok);
    consume_zeros(zero_bits_past_budget);
    EXPECT_FALSE(bits_overrun());
    fill_bits(1);
    EXPECT_TRUE(bits_overrun());
}

}  // namespace
