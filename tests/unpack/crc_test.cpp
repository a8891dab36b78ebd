// The running CRC: its table and its course over a byte string.
#include "unpack/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(crc, table_entries_of_the_reflected_polynomial)
{
    build_crc_table();
    EXPECT_EQ(crc_table[0], 0x0000);
    EXPECT_EQ(crc_table[1], 0x1189);
    EXPECT_EQ(crc_table[128], 0x8408);
    EXPECT_EQ(crc_table[255], 0x0F78);
}

TEST(crc, digits_1_to_9_from_ffff_without_final_xor)
{
    build_crc_table();
    const char digits[] = "123456789";
    running_crc = 0xFFFF;
    update_crc(reinterpret_cast<const std::uint8_t*>(digits), std::strlen(digits));
    EXPECT_EQ(running_crc, 0x6F91);

    // Fed in two pieces, the CRC runs on as if in one.
    running_crc = 0xFFFF;
    update_crc(reinterpret_cast<const std::uint8_t*>(digits), 4);
    update_crc(reinterpret_cast<const std::uint8_t*>(digits) + 4, 5);
    EXPECT_EQ(running_crc, 0x6F91);
}

}  // namespace
