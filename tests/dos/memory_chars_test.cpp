// Memory and the 8-bit character helpers.
#include <cstring>

#include "dos_fixture.h"

namespace {

using MemoryCharsTest = DosTest;

// Checks allocation with failures on request, copies between overlapping bytes, and case rules
// that touch ASCII letters alone.
TEST_F(MemoryCharsTest, AllocationsFailOnRequestUntilReset)
{
    void* first = dos::malloc(4096);
    EXPECT_NE(first, nullptr);
    // One more allocation succeeds; after it even 16 bytes are refused, until the machine is
    // reset.
    host::fail_allocations_after(1);
    void* second = dos::malloc(4096);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(dos::malloc(4096), nullptr);
    EXPECT_EQ(dos::malloc(16), nullptr);
    dos::free(first);
    dos::free(second);
    dos::free(nullptr);
    support::reset_machine();
    void* third = dos::malloc(4096);
    EXPECT_NE(third, nullptr);
    dos::free(third);
}

TEST_F(MemoryCharsTest, MovmemCopiesOverlappingBytesBothWays)
{
    char text[] = "abcdefgh";
    // The source comes first: abcde lands on offset 2. Copying forward byte by byte would read
    // bytes already overwritten and repeat ab.
    dos::movmem(text, text + 2, 5);
    EXPECT_STREQ(text, "ababcdeh");
    dos::movmem(text + 2, text, 5);
    EXPECT_STREQ(text, "abcdedeh");
    dos::movmem(text, text + 1, 0);
    EXPECT_STREQ(text, "abcdedeh");
}

TEST_F(MemoryCharsTest, OnlyAsciiLettersChangeCase)
{
    for (int c = 0; c < 256; ++c) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool letter = lower || (c >= 'A' && c <= 'Z');
        EXPECT_EQ(dos::toupper(c), lower ? c - 32 : c) << c;
        EXPECT_EQ(dos::isalpha(c) != 0, letter) << c;
    }
    EXPECT_EQ(dos::toupper(-1), -1);
    // The bytes 0x84 and 0xe1 lie above ASCII, so strupr has to leave them as they are between the
    // changed letters.
    char text[] = "c:\\qn\x84\xe1z";
    EXPECT_EQ(dos::strupr(text), text);
    EXPECT_STREQ(text, "C:\\QN\x84\xe1Z");
    EXPECT_EQ(dos::strupr(nullptr), nullptr);
}

}  // namespace
