// Drives with a limited amount of free space.
#include <filesystem>

#include "dos_fixture.h"
#include "platform/host/dos/overlay_drive.h"

namespace {

class FreeSpaceTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        small_root = mount_new('E', 1000);
    }

    std::string small_root;
};

TEST_F(FreeSpaceTest, HandleWritesBeyondTheLimitComeBackShort)
{
    const std::string block(600, 'x');
    const int handle = dos::open("E:\\FILL.BIN", dos::open_write_only | dos::open_create | dos::open_binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, block.data(), 600), 600);
    EXPECT_EQ(dos::_write(handle, block.data(), 600), 400);
    EXPECT_EQ(dos::_write(handle, block.data(), 600), 0);
    EXPECT_EQ(dos::filelength(handle), 1000);
    // A file that was not written whole is not put in place, and its space
    // comes back.
    EXPECT_EQ(dos::close(handle), -1);
    EXPECT_EQ(support::list_dir(small_root), std::vector<std::string>{});
    const int again = dos::open("E:\\AGAIN.BIN", dos::open_write_only | dos::open_create | dos::open_binary);
    ASSERT_GE(again, 0);
    EXPECT_EQ(dos::_write(again, block.data(), 600), 600);
    EXPECT_EQ(dos::_write(again, block.data(), 400), 400);
    EXPECT_EQ(dos::close(again), 0);

    // Deleting a file gives its space back.
    EXPECT_EQ(dos::unlink("E:\\AGAIN.BIN"), 0);
    EXPECT_EQ(write_stream("E:\\LAST.BIN", "wb", std::string(1000, 'l')), 0);
}

TEST_F(FreeSpaceTest, OverwritingInPlaceAndTruncatingCostNothing)
{
    const std::string block(1000, 'x');
    EXPECT_EQ(write_stream("E:\\ONE.BIN", "wb", block), 0);
    EXPECT_EQ(write_stream("E:\\ONE.BIN", "wb", block), 0);  // "w" truncates first

    const int handle = dos::open("E:\\ONE.BIN", dos::open_read_write | dos::open_binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, block.data(), 1000), 1000);
    EXPECT_EQ(dos::_write(handle, block.data(), 1), 0);
    dos::close(handle);
}

TEST_F(FreeSpaceTest, AWritePastTheEndIsChargedOnlyForTheGrowth)
{
    ASSERT_EQ(write_stream("E:\\PART.BIN", "wb", std::string(600, 'p')), 0);  // 400 left
    const int handle = dos::open("E:\\PART.BIN", dos::open_read_write | dos::open_binary);
    ASSERT_GE(handle, 0);
    char bytes[300];
    EXPECT_EQ(dos::_read(handle, bytes, 300), 300);
    const std::string block(600, 'w');
    EXPECT_EQ(dos::_write(handle, block.data(), 600), 600);  // 300 over old bytes, 300 new
    EXPECT_EQ(dos::filelength(handle), 900);
    EXPECT_EQ(dos::diskfree(5), 100);
    EXPECT_EQ(dos::_write(handle, block.data(), 200), 100);
    EXPECT_EQ(dos::filelength(handle), 1000);
    EXPECT_EQ(dos::close(handle), 0);
}

TEST_F(FreeSpaceTest, DiskfreeTellsTheLimitOrTheHostsFreeSpace)
{
    EXPECT_EQ(dos::diskfree(5), 1000);
    EXPECT_EQ(write_stream("E:\\A.BIN", "wb", std::string(300, 'a')), 0);
    EXPECT_EQ(dos::diskfree(5), 700);
    dos::setdisk(4);
    EXPECT_EQ(dos::diskfree(0), 700);
    EXPECT_EQ(dos::diskfree(1), -1);  // A: is not mounted
    EXPECT_EQ(dos::diskfree(27), -1);
    EXPECT_EQ(dos::diskfree(-1), -1);

    // Without a limit: what the host folder's file system has, give or
    // take what others write meanwhile.
    const long long c_free = dos::diskfree(3);
    const auto host_free = static_cast<long long>(std::filesystem::space(c_root).available);
    EXPECT_GT(c_free, 0);
    EXPECT_LT(c_free > host_free ? c_free - host_free : host_free - c_free, 1LL << 30);
}

TEST_F(FreeSpaceTest, StreamsReportDataThatDidNotFit)
{
    dos::FILE* file = dos::fopen("E:\\BIG.TXT", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fwrite(std::string(900, 'a').data(), 1, 900, file), 900u);  // still in the buffer
    EXPECT_EQ(dos::ferror(file), 0);
    EXPECT_EQ(dos::fclose(file), 0);

    file = dos::fopen("E:\\MORE.TXT", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fputs(std::string(200, 'm').c_str(), file), 0);
    EXPECT_EQ(dos::fclose(file), -1);  // only 100 bytes were left
    EXPECT_FALSE(support::file_exists(small_root + "/MORE.TXT"));

    // Writes that pass the buffer's size learn of it at once.
    EXPECT_EQ(dos::unlink("E:\\BIG.TXT"), 0);
    file = dos::fopen("E:\\HUGE.BIN", "wb");
    ASSERT_NE(file, nullptr);
    const std::string huge(10000, 'h');
    EXPECT_LT(dos::fwrite(huge.data(), 1, huge.size(), file), 1000u);
    EXPECT_NE(dos::ferror(file), 0);
    EXPECT_EQ(dos::fputc('x', file), -1);
    EXPECT_EQ(dos::fprintf(file, "x"), -1);
    EXPECT_EQ(dos::fclose(file), -1);
}

TEST_F(FreeSpaceTest, APieceLargerThanTheBufferIsChargedAsItIsWritten)
{
    mount_new('F', 20000);
    dos::FILE* file = dos::fopen("F:\\PIECE.BIN", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fwrite(std::string(5000, 'p').data(), 1, 5000, file), 5000u);
    EXPECT_EQ(dos::diskfree(6), 15000);  // went to the file at once, not 4 KiB of it
    EXPECT_EQ(dos::fwrite(std::string(100, 'q').data(), 1, 100, file), 100u);
    EXPECT_EQ(dos::diskfree(6), 15000);  // waits in the buffer
    EXPECT_EQ(dos::fwrite(std::string(10000, 'r').data(), 1, 10000, file), 10000u);
    EXPECT_EQ(dos::diskfree(6), 4900);
    // Past the limit in one piece: none of that piece counts as written.
    EXPECT_EQ(dos::fwrite(std::string(6000, 's').data(), 1, 6000, file), 0u);
    EXPECT_NE(dos::ferror(file), 0);
    EXPECT_EQ(dos::fclose(file), -1);
    EXPECT_EQ(dos::diskfree(6), 20000);
}

// The space a file takes is followed through many writes, reads and seeks:
// only growth past the file's end is charged, and the write that meets the
// limit comes back short by exactly what did not fit.
TEST_F(FreeSpaceTest, TheLimitIsFollowedThroughManyWritesReadsAndSeeks)
{
    const int handle =
        dos::open("E:\\MANY.BIN", dos::open_read_write | dos::open_create | dos::open_truncate | dos::open_binary);
    ASSERT_GE(handle, 0);
    const std::string block(7, 'm');
    long long written = 0;
    for (int i = 0; i < 142; ++i) {
        ASSERT_EQ(dos::_write(handle, block.data(), 7), 7) << i;
        written += 7;
        ASSERT_EQ(dos::diskfree(5), 1000 - written) << i;
    }
    EXPECT_EQ(dos::_write(handle, block.data(), 7), 6);  // 994 + 6 = 1000
    EXPECT_EQ(dos::diskfree(5), 0);
    EXPECT_EQ(dos::filelength(handle), 1000);
    EXPECT_EQ(dos::discard(handle), 0);
    EXPECT_EQ(dos::diskfree(5), 1000);

    // Through a stream: writing over what is there costs nothing.
    dos::FILE* file = dos::fopen("E:\\OVER.BIN", "wb");
    ASSERT_NE(file, nullptr);
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(dos::fseek(file, 0, 0), 0) << round;
        EXPECT_EQ(dos::fwrite(std::string(800, 'o').data(), 1, 800, file), 800u) << round;
        EXPECT_EQ(dos::fseek(file, 0, 1), 0) << round;  // written out
        EXPECT_EQ(dos::diskfree(5), 200) << round;
    }
    EXPECT_EQ(dos::fseek(file, -100, 2), 0);
    EXPECT_EQ(dos::fwrite(std::string(300, 't').data(), 1, 300, file), 300u);
    EXPECT_EQ(dos::fclose(file), 0);
    EXPECT_EQ(dos::diskfree(5), 0);
    EXPECT_EQ(support::read_file(small_root + "/OVER.BIN"), std::string(700, 'o') + std::string(300, 't'));

    // Appending to it: the file is full, nothing more fits.
    file = dos::fopen("E:\\OVER.BIN", "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fputc('a', file), 'a');
    EXPECT_EQ(dos::fclose(file), -1);
    EXPECT_EQ(support::read_file(small_root + "/OVER.BIN"), std::string(700, 'o') + std::string(300, 't'));
}

TEST_F(FreeSpaceTest, OtherDrivesAreNotLimited)
{
    const std::string block(5000, 'c');
    EXPECT_EQ(write_stream("C:\\BIG.BIN", "wb", block), 0);
    EXPECT_EQ(support::read_file(c_root + "/BIG.BIN"), block);
}

TEST_F(FreeSpaceTest, ALinkThatGoesGivesBackItsOwnBytesNotItsTargets)
{
    ASSERT_EQ(write_stream("E:\\TARGET.BIN", "wb", std::string(900, 't')), 0);
    ASSERT_EQ(dos::diskfree(5), 100);
    // The link's own bytes are its text: 10 for "TARGET.BIN", 11 for
    // "NOWHERE.BIN".
    make_link("TARGET.BIN", small_root + "/DELETED.BIN");
    make_link("TARGET.BIN", small_root + "/REPLACED.BIN");
    make_link("NOWHERE.BIN", small_root + "/DANGLING.BIN");

    EXPECT_EQ(dos::unlink("E:\\DELETED.BIN"), 0);
    EXPECT_EQ(dos::diskfree(5), 110);
    EXPECT_EQ(write_stream("E:\\REPLACED.BIN", "wb", ""), 0);
    EXPECT_EQ(dos::diskfree(5), 120);
    EXPECT_EQ(write_stream("E:\\DANGLING.BIN", "wb", ""), 0);
    EXPECT_EQ(dos::diskfree(5), 131);
    EXPECT_EQ(support::read_file(small_root + "/TARGET.BIN"), std::string(900, 't'));
}

}  // namespace

// A look at what a run would do goes over an overlay that is then taken
// off: what the look deleted and wrote there leaves the drive's free space
// as it was at the wrap.
TEST_F(FreeSpaceTest, UnwrappingAnOverlayPutsTheFreeSpaceBack)
{
    ASSERT_EQ(write_stream("E:\\KEEP.BIN", "wb", std::string(300, 'k')), 0);
    ASSERT_EQ(write_stream("E:\\ALSO.BIN", "wb", std::string(100, 'a')), 0);
    ASSERT_EQ(dos::diskfree(5), 600);

    host::dos_state::wrap_in_overlay(4);
    EXPECT_EQ(dos::unlink("E:\\KEEP.BIN"), 0);
    EXPECT_EQ(dos::diskfree(5), 900);  // the overlay gives the deleted file's space back
    EXPECT_EQ(write_stream("E:\\NEW.BIN", "wb", std::string(50, 'n')), 0);
    EXPECT_EQ(dos::diskfree(5), 850);
    host::dos_state::unwrap_overlay(4);

    EXPECT_EQ(dos::diskfree(5), 600);
    EXPECT_EQ(support::list_dir(small_root), (std::vector<std::string>{"ALSO.BIN", "KEEP.BIN"}));
    // The drive holds to its limit as before: the 600 bytes left fit, and
    // then nothing is left.
    EXPECT_EQ(write_stream("E:\\FULL.BIN", "wb", std::string(600, 'f')), 0);
    EXPECT_EQ(dos::diskfree(5), 0);
}
