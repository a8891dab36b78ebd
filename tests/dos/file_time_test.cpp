// DOS date and time words kept as the host file's modification time.
#include <ctime>

#include "dos_fixture.h"

namespace {

using FileTimeTest = DosTest;

// Packs the two DOS words: hour, minute and half the seconds in 5, 6 and 5 bits; years since 1980,
// month and day in 7, 4 and 5. For 30 June 1992, 3:01:00, the time is 6144 + 32 = 6176 and the
// date 6144 + 192 + 30 = 6366. An odd second is rounded down.
dos::ftime stamp_of(int year, int month, int day, int hour, int minute, int second)
{
    dos::ftime stamp{};
    stamp.ft_time = static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2);
    stamp.ft_date = static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
    return stamp;
}

dos::ftime read_stamp(const char* path)
{
    dos::ftime stamp{};
    const int handle = dos::open(path, dos::open_read_only | dos::open_binary);
    EXPECT_GE(handle, 0) << path;
    EXPECT_EQ(dos::getftime(handle, &stamp), 0);
    dos::close(handle);
    return stamp;
}

TEST_F(FileTimeTest, SetTimeHoldsThroughLaterWritesAndClose)
{
    // The second and last stamps have the lowest and highest year fields, 0 and 127. All seconds
    // are even, so each stamp can come back exact.
    const dos::ftime stamps[] = {
        stamp_of(1992, 6, 30, 3, 1, 0),
        stamp_of(1980, 1, 1, 0, 0, 0),
        stamp_of(2024, 2, 29, 23, 59, 58),
        stamp_of(2107, 12, 31, 12, 30, 44),
    };
    for (const dos::ftime& stamp : stamps) {
        const int handle =
            dos::open("C:\\STAMP.BIN", dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary);
        ASSERT_GE(handle, 0);
        ASSERT_EQ(dos::_write(handle, "before", 6), 6);
        ASSERT_EQ(dos::setftime(handle, &stamp), 0);
        // A write normally moves the host file's modification time to now; the stamp set before it
        // must still hold after the close.
        ASSERT_EQ(dos::_write(handle, "after", 5), 5);
        dos::ftime now{};
        ASSERT_EQ(dos::getftime(handle, &now), 0);
        ASSERT_EQ(dos::close(handle), 0);
        const dos::ftime back = read_stamp("C:\\STAMP.BIN");
        EXPECT_EQ(back.ft_date, stamp.ft_date);
        EXPECT_EQ(back.ft_time, stamp.ft_time);
    }
}

TEST_F(FileTimeTest, HostTimesReadInTwoSecondStepsOfLocalTime)
{
    support::write_file(c_root + "/ODD.TXT", "x");
    std::tm local{};
    local.tm_year = 1995 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 33;
    // With -1 mktime finds out itself whether daylight saving time applies.
    local.tm_isdst = -1;
    set_host_time(c_root + "/ODD.TXT", std::mktime(&local));

    const dos::ftime stamp = read_stamp("C:\\ODD.TXT");
    EXPECT_EQ(stamp.ft_date, stamp_of(1995, 5, 17, 0, 0, 0).ft_date);
    // 33 seconds are stored as 16, which reads as 32.
    EXPECT_EQ(stamp.ft_time, stamp_of(0, 0, 0, 14, 7, 32).ft_time);
}

TEST_F(FileTimeTest, TimesBeforeDosBeganReadAsItsFirstDay)
{
    support::write_file(c_root + "/OLD.TXT", "x");
    set_host_time(c_root + "/OLD.TXT", 86400 * 365);  // 1971
    const dos::ftime stamp = read_stamp("C:\\OLD.TXT");
    // The date word is held at its lowest valid day: 0 << 9 | 1 << 5 | 1 = 33.
    EXPECT_EQ(stamp.ft_date, stamp_of(1980, 1, 1, 0, 0, 0).ft_date);
    EXPECT_EQ(stamp.ft_time, 0);
}

TEST_F(FileTimeTest, ClosedHandlesAreRefused)
{
    // No handle is open in this test, so each number is refused, the negative one too.
    dos::ftime stamp = stamp_of(1990, 1, 1, 0, 0, 0);
    EXPECT_EQ(dos::getftime(7, &stamp), -1);
    EXPECT_EQ(dos::setftime(7, &stamp), -1);
    EXPECT_EQ(dos::getftime(-1, &stamp), -1);
    EXPECT_EQ(dos::filelength(99), -1);
    EXPECT_EQ(dos::_read(0, &stamp, 1), -1);
    EXPECT_EQ(dos::_write(19, &stamp, 1), -1);
}

}  // namespace
