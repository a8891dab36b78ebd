// The read-only attribute, enforced by the DOS layer itself so that it holds
// even for a process running as root.
#include <sys/stat.h>

#include "dos_fixture.h"

namespace {

using AttributeTest = DosTest;

// Deleting, write access, truncation and the writing stream modes must all fail before anything is
// emptied, which the host-side read at the end proves.
TEST_F(AttributeTest, ReadOnlyFilesCannotBeDeletedTruncatedOrWritten)
{
    support::write_file(c_root + "/LOCKED.TXT", "keep");
    make_read_only(c_root + "/LOCKED.TXT");

    EXPECT_EQ(dos::unlink("C:\\LOCKED.TXT"), -1);
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", dos::open_write_only | dos::open_binary), -1);
    EXPECT_EQ(dos::open("C:\\LOCKED.TXT", dos::open_read_write | dos::open_binary), -1);
    // Read access is no excuse here: truncation alone would empty the file.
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
    // The third argument leaves out write permission. It decides the attribute of the new file,
    // not what this handle may do, so the refusals start with the next open.
    const int handle =
        dos::open("C:\\RO.DAT", dos::open_write_only | dos::open_create | dos::open_binary, dos::mode_read);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, "data", 4), 4);  // the handle that created it may write
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(dos::unlink("C:\\RO.DAT"), -1);
    EXPECT_EQ(dos::open("C:\\RO.DAT", dos::open_write_only), -1);
    EXPECT_EQ(support::read_file(c_root + "/RO.DAT"), "data");

    // With no third argument the new file is writable, so the delete succeeds.
    const int normal = dos::open("C:\\RW.DAT", dos::open_write_only | dos::open_create | dos::open_binary);
    ASSERT_GE(normal, 0);
    EXPECT_EQ(dos::close(normal), 0);
    EXPECT_EQ(dos::unlink("C:\\RW.DAT"), 0);
}

// Whether a new file is read-only is the program's choice alone: the
// process's umask decides nothing, also one that takes the write bits.
TEST_F(AttributeTest, TheUmaskDoesNotMakeNewFilesReadOnly)
{
    for (const mode_t mask : {022, 0222, 0277, 0777}) {
        // The trace prints the mask in decimal: 022 shows as 18, 0222 as 146, 0277 as 191 and 0777
        // as 511.
        SCOPED_TRACE(mask);
        support::write_file(c_root + "/OLD.TXT", "old");
        // The umask belongs to the whole process, so it goes back before the first ASSERT: a
        // failing ASSERT leaves the function and would pass the mask on to later tests. Under 0222
        // a plain 0666 create would give 0444, a read-only file.
        const mode_t old_mask = ::umask(mask);
        const int writable = dos::open("C:\\RW.DAT", dos::open_write_only | dos::open_create | dos::open_binary);
        const int locked =
            dos::open("C:\\RO.DAT", dos::open_write_only | dos::open_create | dos::open_binary, dos::mode_read);
        const int streamed = write_stream("C:\\NEW.TXT", "wb", "new");
        const int replaced = write_stream("C:\\OLD.TXT", "w", "replaced");
        ::umask(old_mask);
        ASSERT_GE(writable, 0);
        ASSERT_GE(locked, 0);
        EXPECT_EQ(dos::close(writable), 0);
        EXPECT_EQ(dos::close(locked), 0);
        EXPECT_EQ(streamed, 0);
        EXPECT_EQ(replaced, 0);
        for (const char* name : {"C:\\RW.DAT", "C:\\NEW.TXT", "C:\\OLD.TXT"}) {
            const int again = dos::open(name, dos::open_read_write | dos::open_binary);
            EXPECT_GE(again, 0) << name << " is read-only";
            dos::close(again);
            EXPECT_EQ(dos::unlink(name), 0) << name;
        }
        EXPECT_EQ(dos::open("C:\\RO.DAT", dos::open_read_write | dos::open_binary), -1);
        EXPECT_EQ(dos::unlink("C:\\RO.DAT"), -1);
        ::chmod((c_root + "/RO.DAT").c_str(), 0644);
        // With the host's write bit back the delete works, which also clears the name for the next
        // round; a leftover read-only file would make its create fail.
        EXPECT_EQ(dos::unlink("C:\\RO.DAT"), 0);
    }
}

TEST_F(AttributeTest, ExclusiveCreateRefusesAnExistingFile)
{
    support::write_file(c_root + "/THERE.TXT", "x");
    EXPECT_EQ(dos::open("C:\\THERE.TXT", dos::open_write_only | dos::open_create | dos::open_exclusive), -1);
    EXPECT_EQ(dos::open("C:\\NEW.TXT", dos::open_write_only), -1);  // without open_create it must exist
    // The failed open above left nothing behind, so the exclusive create finds the name free.
    const int handle = dos::open("C:\\NEW.TXT", dos::open_write_only | dos::open_create | dos::open_exclusive);
    EXPECT_GE(handle, 0);
    dos::close(handle);
}

}  // namespace
