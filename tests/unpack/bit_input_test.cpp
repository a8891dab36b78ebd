// The bit input: most significant bit first, within the member's budget,
// zeros past it.
#include "unpack/bit_input.h"

#include "unpack/member_state.h"
#include "unpack/unpack_status.h"
#include "unpack_fixture.h"

namespace {

using unpack_test::mounted_folder;

class bit_input : public mounted_folder {
protected:
    // Opens bytes as packed_stream with the given budget.
    void open_data(const std::string& bytes, std::uint32_t budget)
    {
        put_packed("DATA.BIN", bytes);
        packed_stream = dos::fopen("DATA.BIN", "rb");
        ASSERT_NE(packed_stream, nullptr);
        packed_bytes_left = budget;
        member_status = unpack_ok;
        init_bits();
    }
    void TearDown() override
    {
        dos::fclose(packed_stream);
        packed_stream = nullptr;
        mounted_folder::TearDown();
    }
};

TEST_F(bit_input, init_reads_the_first_two_bytes)
{
    open_data("\x12\x34\x56", 3);
    EXPECT_EQ(bit_buffer, 0x1234);
    EXPECT_EQ(pending_bits, 0);
    EXPECT_EQ(packed_bytes_left, 1u);
}

TEST_F(bit_input, get_bits_takes_the_top_bits_and_zero_takes_none)
{
    open_data("\xA5\x0F\xF0", 3);
    EXPECT_EQ(get_bits(0), 0u);
    EXPECT_EQ(bit_buffer, 0xA50F);
    EXPECT_EQ(get_bits(3), 0x5u);   // 101
    EXPECT_EQ(get_bits(9), 0x050u); // 0 0101 0000
    // A count above 8 reads as many bytes as it needs in one call.
    fill_bits(17);
    EXPECT_EQ(bit_buffer, 0x0000);  // the last 12 real bits and 5 zeros dropped
    EXPECT_EQ(member_status, unpack_ok);
}

TEST_F(bit_input, budget_of_one_byte_then_zero_bits)
{
    // The byte after the budget is never read.
    open_data("\xFF\xFF\xFF", 1);
    EXPECT_EQ(bit_buffer, 0xFF00);
    EXPECT_EQ(get_bits(16), 0xFF00u);
    EXPECT_EQ(get_bits(16), 0u);
    EXPECT_EQ(dos::fgetc(packed_stream), 0xFF);
}

TEST_F(bit_input, budget_of_zero_gives_zero_bits)
{
    open_data("\xFF\xFF", 0);
    EXPECT_EQ(bit_buffer, 0);
    EXPECT_FALSE(bits_overrun());  // looked at, not consumed
    EXPECT_EQ(get_bits(1), 0u);
    EXPECT_TRUE(bits_overrun());
}

TEST_F(bit_input, look_ahead_past_the_budget_is_no_overrun)
{
    open_data("\x80\x00\x00", 3);
    EXPECT_EQ(get_bits(16), 0x8000u);
    EXPECT_EQ(get_bits(8), 0u);
    EXPECT_FALSE(bits_overrun());  // exactly 24 bits consumed of 24
    fill_bits(1);
    EXPECT_TRUE(bits_overrun());
}

TEST_F(bit_input, end_of_file_inside_the_budget_is_a_failure)
{
    open_data("\x12", 5);
    EXPECT_EQ(member_status, unpack_truncated_data);
}

}  // namespace
