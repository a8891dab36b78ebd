// The read-only attribute, enforced by the DOS layer itself so that it holds
// even for a process running as root.
#include "dos_fixture.h"

namespace {

using AttributeTest = DosTest;

TEST_F(AttributeTest, ReadOnlyFilesCannotBeDeletedTruncatedOrWritten)
{
    support::write_file(c_root + "/LOCKED.TXT", "keep");
    make_read_only(c_root + "/LOCKED.TXT");

    EXPECT_EQ(dos::unlink("C:\\LOCKED.TXT"), -1);
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", dos::open_write_only | dos::open_binary), -1);
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", dos::open_read_write | dos::open_binary), -1);
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", dos::open_read_only | dos::open_truncate), -1);
    const int create = dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary;
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", create), -1);
    EXPECT_EQ(dos::fopen("C:\\LOCKED.TXT", "w"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\LOCKED.TXT", "wb"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\LOCKED.TXT", "a"), nullptr);
    EXPECT_EQ(support::read_file(c_root + "/LOCKED.TXT"), "keep");
    EXPECT_EQ(read_stream("C:\\LOCKED.TXT", "r"), "keep");
}

TEST_F(AttributeTest, CreatingWithoutWritePermissionMakesAReadOnlyFile)
{
    const int handle =
        dos::open("C:\\RO.DAT", dos::open_write_only | dos::open_create | dos::open_binary, dos::mode_read);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, "data", 4), 4);  // the handle that created it may write
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(dos::unlink("C:\\RO.DAT"), -1);
    EXPECT_EQ(dos::open("C:\\RO.DAT", dos::open_write_only), -1);
    EXPECT_EQ(support::read_file(c_root + "/RO.DAT"), "data");

    const int normal = dos::open("C:\\RW.DAT", dos::open_write_only | dos::open_create | dos::open_binary);
    ASSERT_GE(normal, 0);
    EXPECT_EQ(dos::close(normal), 0);
    EXPECT_EQ(dos::unlink("C:\\RW.DAT"), 0);
}

TEST_F(AttributeTest, ExclusiveCreateRefusesAnExistingFile)
{
    support::write_file(c_root + "/THERE.TXT", "x");
    EXPECT_EQ(dos::open("C:\\THERE.TXT", dos::open_write_only | dos::open_create | dos::open_exclusive), -1);
    EXPECT_EQ(dos::open("C:\\NEW.TXT", dos::open_write_only), -1);  // without open_create it must exist
    const int handle = dos::open("C:\\NEW.TXT", dos::open_write_only | dos::open_create | dos::open_exclusive);
    EXPECT_GE(handle, 0);
    dos::close(handle);
}

}  // namespace
