// Image drives mounted writable, through the DOS services: files and
// directories written on FAT12, FAT16 and FAT32 read back with mtools and
// leave a volume fsck.fat finds clean; a file is invisible until its close
// keeps it; a file written over is replaced whole and its clusters and long
// name go; read-only files, a full root directory, a damaged chain and an
// image another writer holds are refused with their reasons.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/host.h"

namespace {

using namespace image_test;

// Writes a whole file through the DOS services, dated, read only when asked:
// the result of the close.
int dos_write(const std::string& dos_path, const std::string& bytes, std::time_t modified, bool read_only = false)
{
    const int handle =
        dos::open(dos_path.c_str(), dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary,
                  read_only ? dos::mode_read : dos::mode_read | dos::mode_write);
    if (handle < 0) {
        return -1;
    }
    const int written = dos::_write(handle, bytes.data(), static_cast<unsigned>(bytes.size()));
    const dos::ftime stamp{dos_time(modified), dos_date(modified)};
    EXPECT_EQ(dos::setftime(handle, &stamp), 0);
    const int closed = dos::close(handle);
    return written == static_cast<int>(bytes.size()) ? closed : -1;
}

std::string dos_read(const std::string& dos_path)
{
    const int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return "(not there)";
    }
    std::string bytes;
    char buffer[3000];
    int got = 0;
    while ((got = dos::_read(handle, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(dos::close(handle), 0);
    return bytes;
}

class image_writes : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_FAT_TOOLS();
        if (!have_fsck()) {
            GTEST_SKIP() << "fsck.fat not installed (dosfstools)";
        }
        support::reset_machine();
        dir_ = support::make_temp_dir("image_writes");
    }
    void TearDown() override
    {
        host::reset();
    }
    // A new image made by mkfs.fat -C with the arguments before its size.
    std::string make(const std::vector<std::string>& options, const std::string& kilobytes)
    {
        const std::string image = dir_ + "/disk" + std::to_string(++made_) + ".img";
        std::vector<std::string> args{"mkfs.fat", "-C"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(image);
        args.push_back(kilobytes);
        tool(args);
        return image;
    }
    static void mount_rw(char letter, const std::string& image, long long free_bytes = -1)
    {
        std::string error;
        ASSERT_TRUE(host::mount(letter, image, free_bytes, &error, 0, true)) << error;
    }
    std::string dir_;
    int made_ = 0;
};

struct volume_kind {
    const char* name;
    std::vector<std::string> options;
    const char* kilobytes;
};

// gtest names a case by its name.
void PrintTo(const volume_kind& kind, std::ostream* out)
{
    *out << kind.name;
}

class image_writes_on : public image_writes, public ::testing::WithParamInterface<volume_kind> {};

// Directories made one level at a time, the sample files dated and one read
// only, and 40 more files in a subdirectory and in the root (directories of
// small clusters grow by clusters; a FAT12 or FAT16 root has room): fsck.fat
// finds nothing, mtools reads every byte, date and attribute back, and the
// free space the drive reports is what fsck.fat counts.
TEST_P(image_writes_on, files_and_directories_read_back_with_mtools)
{
    const std::string image = make(GetParam().options, GetParam().kilobytes);
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    ASSERT_EQ(dos::mkdir("D:\\SUB"), 0) << dos::failure_reason();
    ASSERT_EQ(dos::mkdir("D:\\SUB\\DEEP"), 0) << dos::failure_reason();
    EXPECT_NE(dos::mkdir("D:\\SUB"), 0);
    std::vector<source_file> files = sample_files();
    for (int i = 0; i < 40; ++i) {
        files.push_back({"SUB\\F" + std::to_string(i) + ".TXT", pattern_bytes(100 + i, 30 + i),
                         utc(1999, 1, 1 + i % 28, 1, 2, 4), false});
        files.push_back({"R" + std::to_string(i), "root " + std::to_string(i), utc(2001, 2, 3, 4, 5, 6), false});
    }
    for (const source_file& f : files) {
        ASSERT_EQ(dos_write("D:\\" + f.dos_path, f.bytes, f.modified, f.read_only), 0)
            << f.dos_path << ": " << dos::failure_reason();
    }
    EXPECT_EQ(dos_read("D:\\SUB\\DEEP\\NOTES.TXT"), files[9].bytes);
    const long long free_bytes = dos::diskfree(4);
    host::reset();

    EXPECT_EQ(fsck_findings(image), "");
    const std::string out = support::make_temp_dir("image_writes_out");
    ASSERT_NO_FATAL_FAILURE(tool({"mcopy", "-s", "-m", "-n", "-i", image, "::/SUB", "::/README.TXT", out}));
    for (const source_file& f : files) {
        SCOPED_TRACE(f.dos_path);
        EXPECT_TRUE(mtype(image, f.dos_path) == f.bytes);
    }
    for (const std::string name : {"README.TXT", "SUB/DEEP/NOTES.TXT", "SUB/F7.TXT"}) {
        struct stat status {};
        const std::string host = out + "/" + name;
        ASSERT_EQ(::stat(host.c_str(), &status), 0) << host;
        const auto f = std::find_if(files.begin(), files.end(), [&name](const source_file& s) {
            std::string dos = name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            return s.dos_path == dos;
        });
        EXPECT_EQ(status.st_mtime, f->modified) << name;
    }
    // mattrib's line: the attribute letters, then the name.
    const auto attributes = [&image](const std::string& path) {
        const std::string line = run_tool({"mattrib", "-i", image, path}).out;
        return line.substr(0, line.find("::"));
    };
    EXPECT_NE(attributes("::/README.TXT").find('R'), std::string::npos);
    EXPECT_EQ(attributes("::/ONE").find('R'), std::string::npos);
    const support::run_result listing = run_tool({"mdir", "-i", image, "::/"});
    EXPECT_NE(listing.out.find(" " +
                               [free_bytes] {
                                   // mdir groups the digits by three with blanks.
                                   std::string digits = std::to_string(free_bytes);
                                   for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
                                       digits.insert(static_cast<std::size_t>(at), " ");
                                   }
                                   return digits;
                               }() +
                               " bytes free"),
              std::string::npos)
        << listing.out << free_bytes;
}

INSTANTIATE_TEST_SUITE_P(kinds, image_writes_on,
                         ::testing::Values(volume_kind{"fat12_floppy", {"-F", "12"}, "1440"},
                                           volume_kind{"fat16_small_clusters", {"-F", "16", "-s", "1"}, "32768"},
                                           volume_kind{"fat32_small_clusters", {"-F", "32", "-s", "1"}, "102400"}),
                         [](const ::testing::TestParamInfo<volume_kind>& kind) {
                             return std::string(kind.param.name);
                         });

// Until its close keeps it, a file being written is not there to anyone;
// dropped, it leaves the volume as it was, free space included.
TEST_F(image_writes, a_file_is_invisible_until_kept_and_a_dropped_one_leaves_nothing)
{
    const std::string image = make({"-F", "16"}, "32768");
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    const long long free_before = dos::diskfree(4);
    const int handle = dos::open("D:\\NEW.BIN", dos::open_write_only | dos::open_create | dos::open_binary);
    ASSERT_GE(handle, 0) << dos::failure_reason();
    const std::string bytes = pattern_bytes(50000, 9);
    ASSERT_EQ(dos::_write(handle, bytes.data(), static_cast<unsigned>(bytes.size())), 50000);
    EXPECT_EQ(dos_read("D:\\NEW.BIN"), "(not there)");
    EXPECT_LT(dos::diskfree(4), free_before);
    EXPECT_EQ(dos::discard(handle), 0);
    EXPECT_EQ(dos::diskfree(4), free_before);
    EXPECT_EQ(dos_read("D:\\NEW.BIN"), "(not there)");
    host::reset();
    EXPECT_EQ(fsck_findings(image), "");
    EXPECT_EQ(clusters_used(image), 0);
}

// A file written over takes the old one's place whole: the old clusters are
// free again and the old long name is gone with it. A file removed loses
// its long name too.
TEST_F(image_writes, a_file_written_over_is_replaced_and_its_clusters_and_long_name_go)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-F", "16"}, {"-F", "32", "-s", "1"}}) {
        SCOPED_TRACE(options[1]);
        const std::string image = make(options, options[1] == "16" ? "32768" : "102400");
        const std::vector<source_file> files = {
            {"Long File Name.txt", pattern_bytes(30000, 1), utc(1995, 8, 24, 10, 30, 0), false},
            {"another long one.dat", pattern_bytes(9000, 2), utc(1996, 1, 1, 1, 1, 2), false},
        };
        ASSERT_NO_FATAL_FAILURE(fill_image(image, files));
        const long used_before = clusters_used(image);
        ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
        const std::string replacement = "short now\r\n";
        ASSERT_EQ(dos_write("D:\\LONGFI~1.TXT", replacement, utc(2002, 2, 2, 2, 2, 2)), 0) << dos::failure_reason();
        EXPECT_EQ(dos_read("D:\\LONGFI~1.TXT"), replacement);
        ASSERT_EQ(dos::unlink("D:\\ANOTHE~1.DAT"), 0) << dos::failure_reason();
        host::reset();

        EXPECT_EQ(fsck_findings(image), "");
        const support::run_result listing = run_tool({"mdir", "-a", "-i", image, "::/"});
        EXPECT_EQ(listing.out.find("Long File Name"), std::string::npos) << listing.out;
        EXPECT_EQ(listing.out.find("another"), std::string::npos) << listing.out;
        EXPECT_EQ(mtype(image, "LONGFI~1.TXT"), replacement);
        // The two files' clusters are free; the short one takes one.
        const long cluster = options[1] == "16" ? 2048 : 512;
        EXPECT_EQ(clusters_used(image),
                  used_before - (30000 + cluster - 1) / cluster - (9000 + cluster - 1) / cluster + 1);
    }
}

// A date set through a handle that reads a file goes to the file's entry as
// the handle closes; the bytes stay.
TEST_F(image_writes, a_date_set_on_a_file_open_for_reading_reaches_its_entry)
{
    const std::string image = make({"-F", "16"}, "32768");
    ASSERT_NO_FATAL_FAILURE(fill_image(image, {sample_files()[5]}));
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    const int handle = dos::open("D:\\S513.BIN", dos::open_read_only | dos::open_binary);
    ASSERT_GE(handle, 0) << dos::failure_reason();
    const std::time_t when = utc(2011, 11, 11, 11, 11, 12);
    const dos::ftime stamp{dos_time(when), dos_date(when)};
    EXPECT_EQ(dos::setftime(handle, &stamp), 0) << dos::failure_reason();
    EXPECT_EQ(dos::close(handle), 0);
    host::reset();
    EXPECT_EQ(fsck_findings(image), "");
    EXPECT_TRUE(mtype(image, "S513.BIN") == sample_files()[5].bytes);
    const std::string out = support::make_temp_dir("image_writes_date");
    ASSERT_NO_FATAL_FAILURE(tool({"mcopy", "-m", "-n", "-i", image, "::/S513.BIN", out}));
    struct stat status {};
    ASSERT_EQ(::stat((out + "/S513.BIN").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, when);
}

// A read-only file is neither written over nor removed, and stays as it was.
TEST_F(image_writes, read_only_files_are_neither_replaced_nor_removed)
{
    const std::string image = make({"-F", "12"}, "1440");
    ASSERT_NO_FATAL_FAILURE(fill_image(image, {sample_files()[0]}));
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    EXPECT_NE(dos_write("D:\\README.TXT", "changed", utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot write D:\\README.TXT: read only");
    EXPECT_NE(dos::unlink("D:\\README.TXT"), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot delete D:\\README.TXT: README.TXT: read only");
    EXPECT_EQ(dos_read("D:\\README.TXT"), sample_files()[0].bytes);
    host::reset();
    EXPECT_EQ(fsck_findings(image), "");
    EXPECT_EQ(mtype(image, "README.TXT"), sample_files()[0].bytes);
}

// A FAT12 root of 16 entries takes 16 files; the next file and a new
// directory are refused with the reason, and leave no cluster behind.
TEST_F(image_writes, a_full_fat12_root_is_a_failure_with_a_reason)
{
    const std::string image = make({"-F", "12", "-r", "16"}, "1440");
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(dos_write("D:\\F" + std::to_string(i), "x", utc(2000, 1, 1, 0, 0, 0)), 0) << dos::failure_reason();
    }
    EXPECT_NE(dos_write("D:\\ONE.MOR", pattern_bytes(5000, 3), utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot write D:\\ONE.MOR: the root directory is full (16 entries)");
    EXPECT_NE(dos::mkdir("D:\\SUB"), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot make D:\\SUB: the root directory is full (16 entries)");
    host::reset();
    EXPECT_EQ(fsck_findings(image), "");
    EXPECT_EQ(clusters_used(image), 16);
}

// A file whose chain loops is neither replaced nor removed, and nothing of
// the volume's FAT or root directory changes.
TEST_F(image_writes, a_damaged_chain_is_refused_and_the_volume_left_as_it_was)
{
    const std::string image = make({"-F", "12"}, "1440");
    ASSERT_NO_FATAL_FAILURE(fill_image(image, {sample_files()[7], sample_files()[2]}));
    std::string bytes = support::read_file(image);
    const layout l = layout_of(bytes);
    const std::size_t record = record_at(bytes, l.root, l.data - l.root, "BIG     BIN");
    const unsigned first = word(bytes, record + 0x1A);
    set_fat12(&bytes, l, first + 3, first + 1);
    support::write_file(image, bytes);
    const std::string metadata = bytes.substr(0, l.data);

    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    EXPECT_NE(dos_write("D:\\BIG.BIN", "new", utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot write D:\\BIG.BIN: BIG.BIN: cluster chain loops");
    EXPECT_NE(dos::unlink("D:\\BIG.BIN"), 0);
    EXPECT_STREQ(dos::failure_reason(), "cannot delete D:\\BIG.BIN: BIG.BIN: cluster chain loops");
    host::reset();
    EXPECT_TRUE(support::read_file(image).substr(0, l.data) == metadata);
}

// Two files whose chains share clusters (cross-linked, as only damage
// leaves them): neither is replaced nor removed, since freeing one's chain
// would hand the other's bytes to the next file; the rest of the volume
// takes files as before, and the shared bytes stay.
TEST_F(image_writes, cross_linked_files_are_neither_replaced_nor_removed)
{
    const std::string image = make({"-F", "12"}, "1440");
    const std::vector<source_file> files = sample_files();
    ASSERT_NO_FATAL_FAILURE(fill_image(image, {files[6], files[5], files[2]}));
    std::string bytes = support::read_file(image);
    const layout l = layout_of(bytes);
    // S513.BIN's two clusters become the last two of S4096.BIN's eight.
    const unsigned shared = word(bytes, record_at(bytes, l.root, l.data - l.root, "S4096   BIN") + 0x1A) + 6;
    put_word(&bytes, record_at(bytes, l.root, l.data - l.root, "S513    BIN") + 0x1A, shared);
    support::write_file(image, bytes);

    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    const std::string reason = ": cluster " + std::to_string(shared) +
                               " belongs to another file too (cross-linked files); repair the image first (fsck.fat)";
    EXPECT_NE(dos_write("D:\\S513.BIN", "new", utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(std::string(dos::failure_reason()), "cannot write D:\\S513.BIN: S513.BIN" + reason);
    EXPECT_NE(dos::unlink("D:\\S4096.BIN"), 0);
    EXPECT_EQ(std::string(dos::failure_reason()), "cannot delete D:\\S4096.BIN: S4096.BIN" + reason);
    EXPECT_EQ(dos_write("D:\\ONE", "one more", utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(dos_write("D:\\NEW.TXT", pattern_bytes(5000, 9), utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(dos::unlink("D:\\NEW.TXT"), 0);
    EXPECT_EQ(dos_read("D:\\S4096.BIN"), files[6].bytes);
    EXPECT_EQ(dos_read("D:\\S513.BIN"), files[6].bytes.substr(6 * 512, 513));
}

// An image mounted writable is locked: a second writable mount (any open
// file description) is refused with the reason, a read-only one is not.
TEST_F(image_writes, an_image_another_writer_holds_is_refused)
{
    const std::string image = make({"-F", "12"}, "1440");
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    std::string error;
    EXPECT_FALSE(host::mount('E', image, -1, &error, 0, true));
    EXPECT_EQ(error, image + ": in use by another program, which holds a lock on it; stop that program first");
    EXPECT_TRUE(host::mount('F', image, -1, &error)) << error;
    host::reset();
    support::reset_machine();
    EXPECT_TRUE(host::mount('E', image, -1, &error, 0, true)) << error;
}

// Free space is the volume's free clusters; free=KB lowers it, and a file
// that does not fit in it is not kept.
TEST_F(image_writes, free_space_is_the_volumes_and_free_kb_limits_it)
{
    const std::string image = make({"-F", "12"}, "1440");
    ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
    ASSERT_NO_FATAL_FAILURE(mount_rw('E', make({"-F", "12"}, "1440"), 8192));
    EXPECT_EQ(dos::diskfree(4), 2847LL * 512);
    EXPECT_EQ(dos::diskfree(5), 8192);
    EXPECT_NE(dos_write("E:\\BIG.BIN", pattern_bytes(20000, 4), utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(dos_read("E:\\BIG.BIN"), "(not there)");
    EXPECT_EQ(dos::diskfree(5), 8192);
    ASSERT_EQ(dos_write("D:\\BIG.BIN", pattern_bytes(20000, 4), utc(2000, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(dos::diskfree(4), (2847LL - 40) * 512);
}

// A file open for reading that another handle replaces or removes keeps
// reading its own bytes, even when a third file then takes every cluster
// the volume gives as free: the old chain is kept out of the free pool
// until the reader closes, and then counts as free again.
TEST_F(image_writes, a_file_open_for_reading_keeps_its_bytes_when_replaced_or_removed)
{
    struct change {
        const char* name;
        bool replace;  // otherwise removed
    };
    for (const change& c : {change{"replaced", true}, change{"removed", false}}) {
        SCOPED_TRACE(c.name);
        const std::string image = make({"-F", "12"}, "1440");
        const std::string old_bytes = pattern_bytes(20000, 11);
        ASSERT_NO_FATAL_FAILURE(fill_image(image, {{"OLD.BIN", old_bytes, utc(1994, 1, 2, 3, 4, 6), false}}));
        ASSERT_NO_FATAL_FAILURE(mount_rw('D', image));
        const int reader = dos::open("D:\\OLD.BIN", dos::open_read_only | dos::open_binary);
        ASSERT_GE(reader, 0) << dos::failure_reason();
        char first[100];
        ASSERT_EQ(dos::_read(reader, first, sizeof first), 100);
        if (c.replace) {
            ASSERT_EQ(dos_write("D:\\OLD.BIN", pattern_bytes(30000, 12), utc(2001, 1, 1, 0, 0, 0)), 0)
                << dos::failure_reason();
        } else {
            ASSERT_EQ(dos::unlink("D:\\OLD.BIN"), 0) << dos::failure_reason();
        }
        const long long free_while_open = dos::diskfree(4);
        ASSERT_GT(free_while_open, 0);
        ASSERT_EQ(dos_write("D:\\THIRD.BIN", pattern_bytes(static_cast<std::size_t>(free_while_open), 13),
                            utc(2001, 1, 1, 0, 0, 0)),
                  0)
            << dos::failure_reason();
        EXPECT_EQ(dos::diskfree(4), 0);
        std::string rest(old_bytes.size(), '\0');
        std::memcpy(rest.data(), first, sizeof first);
        ASSERT_EQ(dos::_read(reader, rest.data() + sizeof first, static_cast<unsigned>(rest.size() - sizeof first)),
                  static_cast<int>(rest.size() - sizeof first));
        EXPECT_TRUE(rest == old_bytes);
        EXPECT_EQ(dos::close(reader), 0);
        // 1.44 MB floppies have clusters of one sector.
        EXPECT_EQ(dos::diskfree(4), (20000 + 511) / 512 * 512);
        host::reset();
        EXPECT_EQ(fsck_findings(image), "");
        EXPECT_TRUE(mtype(image, "THIRD.BIN") == pattern_bytes(static_cast<std::size_t>(free_while_open), 13));
    }
}

}  // namespace
