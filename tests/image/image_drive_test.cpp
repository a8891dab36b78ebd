// A disk image mounted as a DOS drive: the DOS services find, read and date
// its files, and refuse every change; a whole installation from an image of
// the demo distribution installs what the folder installs.
#include <gtest/gtest.h>

#include <filesystem>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "testing/e2e_fixture.h"

namespace {

using namespace image_test;

// Each test starts from a reset machine with the shared floppy image as A: and an empty folder of
// its own as C:. The image is made once per suite, so a test that needs damage has to work on a
// copy.
class image_drive : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        path_ = new std::string(support::make_temp_dir("image_drive") + "/disk.img");
        tool({"mkfs.fat", "-C", "-F", "12", *path_, "1440"});
        fill_image(*path_, sample_files());
    }
    static void TearDownTestSuite()
    {
        delete path_;
        path_ = nullptr;
    }
    void SetUp() override
    {
        support::reset_machine();
        std::string error;
        // ASSERT stops SetUp when a mount fails, and the test body is then not run.
        ASSERT_TRUE(host::mount('A', *path_, -1, &error)) << error;
        ASSERT_TRUE(host::mount('C', support::make_temp_dir("image_drive_c"), -1, &error)) << error;
    }
    void TearDown() override
    {
        // Drops every mount, including those a test added itself, so that the next SetUp finds A:
        // and C: free.
        host::reset();
    }

    static std::string* path_;
};

std::string* image_drive::path_ = nullptr;

TEST_F(image_drive, files_read_with_their_bytes_and_dates)
{
    for (const source_file& f : sample_files()) {
        SCOPED_TRACE(f.dos_path);
        // Binary mode, so that line ends and end-of-file characters reach the comparison
        // unchanged.
        const int handle = dos::open(("A:\\" + f.dos_path).c_str(), dos::open_read_only | dos::open_binary);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(dos::filelength(handle), static_cast<long>(f.bytes.size()));
        std::string bytes;
        // 1000 is no multiple of the 512-byte sector, so reads start and end inside sectors: the
        // first takes one sector and 488 bytes of the next.
        char buffer[1000];
        int got = 0;
        while ((got = dos::_read(handle, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        // Tells the end of the file, 0, from a failed read, -1; both end the loop.
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(bytes == f.bytes);
        dos::ftime stamp{};
        ASSERT_EQ(dos::getftime(handle, &stamp), 0);
        EXPECT_EQ(stamp.ft_date, dos_date(f.modified));
        EXPECT_EQ(stamp.ft_time, dos_time(f.modified));
        // Even setting the date the file already has is refused.
        EXPECT_EQ(dos::setftime(handle, &stamp), -1);
        EXPECT_EQ(dos::close(handle), 0);
    }
    // Streams, relative paths and lower case go the same way.
    ASSERT_EQ(dos::chdir("a:\\sub\\deep"), 0);
    char directory[dos::MAXDIR];
    // Drive 1 is A:, as 0 stands for the current drive. The result has neither the drive letter
    // nor a leading backslash.
    ASSERT_EQ(dos::getcurdir(1, directory), 0);
    EXPECT_STREQ(directory, "SUB\\DEEP");
    dos::FILE* stream = dos::fopen("..\\middle.txt", "rb");
    ASSERT_NE(stream, nullptr);
    std::string head(100, '\0');
    // Starts at byte 10 counted from the beginning, so the 100 bytes read must equal bytes 10 to
    // 109 of MIDDLE.TXT.
    ASSERT_EQ(dos::fseek(stream, 10, 0), 0);
    EXPECT_EQ(dos::fread(head.data(), 1, head.size(), stream), head.size());
    EXPECT_EQ(head, sample_files()[8].bytes.substr(10, 100));
    EXPECT_EQ(dos::fclose(stream), 0);
    const char* found = dos::searchpath("NOTES.TXT");
    ASSERT_NE(found, nullptr);
    // The name is found in the current directory and comes back as a full path in upper case.
    EXPECT_STREQ(found, "A:\\SUB\\DEEP\\NOTES.TXT");
}

TEST_F(image_drive, refuses_every_change)
{
    // Truncating counts as a change even with read-only access, and creating is refused even
    // though the file already exists.
    const int writes[] = {dos::open_write_only, dos::open_read_write, dos::open_read_only | dos::open_truncate,
                          dos::open_write_only | dos::open_create};
    for (int access : writes) {
        EXPECT_EQ(dos::open("A:\\S512.BIN", access), -1) << access;
    }
    EXPECT_EQ(dos::open("A:\\NEW.TXT", dos::open_write_only | dos::open_create), -1);
    EXPECT_EQ(dos::fopen("A:\\S512.BIN", "wb"), nullptr);
    EXPECT_EQ(dos::fopen("A:\\S512.BIN", "a"), nullptr);
    EXPECT_EQ(dos::fopen("A:\\NEW.TXT", "w"), nullptr);
    EXPECT_EQ(dos::mkdir("A:\\NEWDIR"), -1);
    EXPECT_EQ(dos::unlink("A:\\S512.BIN"), -1);
    // No room is reported, so a program that asks first sees a full disk.
    EXPECT_EQ(dos::diskfree(1), 0);
    // The next three mix up kinds of names: a directory opened as a file, a file in a directory
    // that does not exist, and a file taken as a directory.
    EXPECT_EQ(dos::open("A:\\SUB", dos::open_read_only), -1);
    EXPECT_EQ(dos::open("A:\\NOPE\\X.TXT", dos::open_read_only), -1);
    EXPECT_EQ(dos::chdir("A:\\README.TXT"), -1);
    const int handle = dos::open("A:\\S512.BIN", dos::open_read_only);
    ASSERT_GE(handle, 0);
    // The handle is valid for reading, so the refusal here comes from the write itself and not
    // from the open.
    EXPECT_EQ(dos::_write(handle, "x", 1), -1);
    EXPECT_EQ(dos::close(handle), 0);
    // Nothing landed anywhere on the image.
    EXPECT_EQ(support::read_file(*path_).size(), 1474560u);
    // NEW.TXT was tried twice above, through open and through fopen; neither attempt may have left
    // an entry.
    EXPECT_EQ(dos::open("A:\\NEW.TXT", dos::open_read_only), -1);
}

TEST_F(image_drive, same_file_only_for_one_entry)
{
    // Case and the way through \"..\" do not matter, the directory entry reached does.
    EXPECT_EQ(dos::samefile("A:\\SUB\\MIDDLE.TXT", "a:\\sub\\deep\\..\\middle.txt"), 1);
    EXPECT_EQ(dos::samefile("A:\\S511.BIN", "A:\\S512.BIN"), 0);
    EXPECT_EQ(dos::samefile("A:\\S511.BIN", "C:\\S511.BIN"), 0);
    // Equal names are not enough: where no file exists there is no entry to be the same.
    EXPECT_EQ(dos::samefile("A:\\NOPE", "A:\\NOPE"), 0);
}

TEST_F(image_drive, a_damaged_file_fails_alone)
{
    std::string bytes = support::read_file(*path_);
    const layout l = layout_of(bytes);
    const std::size_t record = record_at(bytes, l.root, l.data - l.root, "BIG     BIN");
    const unsigned first = word(bytes, record + 0x1A);
    // The sixth cluster of BIG.BIN leads back to its first, so the chain never ends. On FAT12 the
    // low word alone gives the first cluster.
    set_fat12(&bytes, l, first + 5, first);
    const std::string damaged = support::make_temp_dir("image_drive") + "/damaged.img";
    support::write_file(damaged, bytes);
    std::string error;
    // The mount succeeds, because the damage lies in one file's chain and the parameter block is
    // intact.
    ASSERT_TRUE(host::mount('B', damaged, -1, &error)) << error;
    EXPECT_EQ(dos::open("B:\\BIG.BIN", dos::open_read_only), -1);
    // A neighbour in the same root directory still opens.
    const int handle = dos::open("B:\\S513.BIN", dos::open_read_only);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(dos::close(handle), 0);
}

TEST_F(image_drive, mount_refusals_name_the_fault)
{
    const std::string empty = support::make_temp_dir("image_drive") + "/empty.img";
    support::write_file(empty, std::string(4096, '\0'));
    std::string error;
    EXPECT_FALSE(host::mount('D', empty, -1, &error));
    EXPECT_EQ(error, empty + ": no FAT volume: bytes per sector 0 is not a power of two from 512 to 4096");
    // A: is taken since SetUp; the second mount is refused and the first stays in place.
    EXPECT_FALSE(host::mount('A', *path_, -1, &error));
    EXPECT_EQ(error, "drive A: is already mounted");
    // Drive 3 is D:, whose mount failed above. The call still returns the number of drives, 26,
    // and the current drive stays 0, which is A:.
    EXPECT_EQ(dos::setdisk(3), 26);
    EXPECT_EQ(dos::getdisk(), 0);
}

// The demo distribution copied onto a volume (target as mtools takes it).
void copy_demo(const std::string& target)
{
    for (const std::string& name : support::list_dir(DEMO_DIR)) {
        // The option -m keeps the files' modification times, which the installation test compares
        // later. \"::/\" is the root directory of the volume given with -i.
        tool({"mcopy", "-m", "-i", target, std::string(DEMO_DIR) + "/" + name, "::/" + name});
    }
}

// The demo distribution on a 1.44 MB floppy image.
std::string demo_image()
{
    const std::string image = support::make_temp_dir("image_install") + "/demo.img";
    tool({"mkfs.fat", "-C", "-F", "12", image, "1440"});
    copy_demo(image);
    return image;
}

// The demo distribution on the FAT32 partition of a hard disk kept as a
// fixed VHD image, as an emulator keeps its drive C:.
std::string demo_fat32_vhd()
{
    // The steps build on each other: an empty disk, its partition table, the file system inside
    // the partition, the files, and last the footer behind the disk's data.
    const std::string dir = support::make_temp_dir("image_install");
    const std::string image = dir + "/c.vhd";
    constexpr std::uint64_t disk_bytes = 40 << 20;
    tool({"truncate", "-s", std::to_string(disk_bytes), image});
    support::write_file(dir + "/table", "label: dos\nstart=2048, type=c\n");
    // Both paths are passed as arguments $0 and $1 of the shell, so blanks in them need no further
    // quoting. The shell is there for the redirection.
    tool({"sh", "-c", "sfdisk --no-reread --no-tell-kernel \"$0\" < \"$1\"", image, dir + "/table"});
    // The offset is in sectors and matches the start in the table. 39000 blocks are 78000 sectors,
    // so the volume ends at sector 80048 of 81920. At one sector per cluster that leaves enough
    // clusters for FAT32.
    tool({"mkfs.fat", "-F", "32", "-s", "1", "--offset=2048", image, "39000"});
    // 2048 sectors of 512 bytes are 1 MB, the offset at which mtools finds the volume.
    copy_demo(image + "@@1M");
    const std::string footer = vhd_footer(disk_bytes);
    const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value. The
    // callers look at HasFailure afterwards.
    EXPECT_GE(fd, 0);
    // A fixed VHD is the plain disk followed by a 512-byte footer, so writing at the disk's size
    // extends the file by one sector.
    EXPECT_EQ(::pwrite(fd, footer.data(), footer.size(), static_cast<off_t>(disk_bytes)), 512);
    ::close(fd);
    return image;
}

// The demo distribution from a floppy image, from a FAT32 partition of a
// VHD disk and from its folder: the same tree on C:, byte for byte and date
// for date, and the same output.
TEST(whole_installation, from_images_installs_what_the_folder_installs)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string image = demo_image();
    const std::string vhd = demo_fat32_vhd();
    // The helpers only record their failures; without this stop the installations would run on
    // incomplete images.
    ASSERT_FALSE(HasFailure());
    const char script[] =
        "wait 300\nkey i\nwait 500\nkey {Enter}\nwait 11600\nkey n\nwait 500\nkey {Enter}\nwait 500\n";
    struct run {
        std::string a;
        std::string c;
        support::run_result result;
    };
    // The folder comes first, as runs[0] is what the other two are compared with. Each run gets
    // its own C:, so none finds files left by another.
    run runs[] = {{DEMO_DIR, support::make_temp_dir("image_install_c"), {}},
                  {image, support::make_temp_dir("image_install_c"), {}},
                  {vhd + ",partition=1", support::make_temp_dir("image_install_c"), {}}};
    for (run& r : runs) {
        const std::string work = support::make_temp_dir("image_install_run");
        // Each run has a fresh working directory with its own copy of the script, which the
        // command line names by a relative path.
        support::write_file(work + "/input.script", script);
        // The image's entries hold the time that mtools wrote in UTC.
        r.result = support::run_program({"/usr/bin/env", "TZ=UTC", QNINST_BINARY, "--headless", "--mount", "A=" + r.a,
                                         "--mount", "C=" + r.c, "--script", "input.script"},
                                        "", work);
    }
    EXPECT_EQ(runs[0].result.code, 0) << runs[0].result.err;
    const tree from_folder = read_tree(runs[0].c);
    // Keeps the comparison from passing on empty trees, should all three runs have installed
    // nothing.
    EXPECT_GT(from_folder.size(), 10u);
    for (const run& r : {runs[1], runs[2]}) {
        SCOPED_TRACE(r.a);
        EXPECT_EQ(r.result.code, runs[0].result.code) << r.result.err;
        EXPECT_EQ(r.result.out, runs[0].result.out);
        EXPECT_EQ(read_tree(r.c), from_folder);
        // Copies keep the distribution's dates; unpacked members get the
        // time they were written, which two runs need not share.
        for (const auto& [path, bytes] : from_folder) {
            // For a path without a slash find_last_of returns npos, and adding 1 wraps to 0, so
            // the whole path is the name.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            // A path ending in a slash is a directory. A file counts as copied when the
            // distribution holds one of the same name.
            if (path.back() != '/' && support::file_exists(std::string(DEMO_DIR) + "/" + name)) {
                EXPECT_EQ(mtime_of(r.c + "/" + path), mtime_of(runs[0].c + "/" + path)) << path;
            }
        }
    }
}

}  // namespace

namespace {

// The command line's image mounts: partition= for images, free= for folders.
TEST(image_mount_option, refuses_what_does_not_fit_an_image)
{
    const std::string dir = support::make_temp_dir("image_option");
    const std::string image = dir + "/disk.img";
    // A floppy image without partitions, so that asking for partition 1 has to fail.
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", "-F", "12", image, "360"}));
    struct refusal {
        std::string mount;
        std::string message;
    };
    // Each message is the text after the repeated option. The number in partition=5 is refused for
    // its range alone, while partition=1 is in range and fails on what the image holds.
    const refusal refusals[] = {
        {"A=" + image + ",free=10", "free= is for folders and images mounted ,rw: this image is read only"},
        {"A=" + dir + ",partition=1", "partition= is for images"},
        {"A=" + dir + ",rw", "rw is for images: a folder is always written"},
        {"A=" + image + ",partition=5", "partition= must be 1 to 4"},
        {"A=" + image + ",partition=1", image + ": partition 1 (type 00h) is not a FAT partition"},
        // The settings in either order.
        {"A=" + image + ",rw,partition=1", image + ": partition 1 (type 00h) is not a FAT partition"},
        {"A=" + image + ",partition=1,rw", image + ": partition 1 (type 00h) is not a FAT partition"},
    };
    for (const refusal& r : refusals) {
        const support::run_result result =
            support::run_program({QNINST_BINARY, "--headless", "--mount", r.mount, "--keys", "c"});
        // A refused mount ends the program with code 2 and this one line of error output.
        EXPECT_EQ(result.code, 2) << r.mount;
        EXPECT_EQ(result.err, "qninst: --mount " + r.mount + ": " + r.message + "\n");
    }
    // The same image without settings is accepted: the key cancels the program, which then ends
    // with code 0.
    const support::run_result cancelled =
        support::run_program({QNINST_BINARY, "--headless", "--mount", "A=" + image, "--keys", "c"});
    EXPECT_EQ(cancelled.code, 0) << cancelled.err;
}

}  // namespace

namespace {

// qnpack reads a packed file on an image named IMAGE:\PATH.
TEST(qnpack_on_an_image, lists_tests_and_extracts_the_packed_files)
{
    const std::string image = demo_image();
    ASSERT_FALSE(HasFailure());
    for (const char* packed : packed_names) {
        SCOPED_TRACE(packed);
        // The image's own path, a colon, and then the file's path from the volume's root.
        const std::string on_image = image + ":\\" + packed;
        const support::run_result tested = support::run_program({QNPACK_BINARY, "test", on_image});
        EXPECT_EQ(tested.code, 0) << tested.err;
        const std::string out = support::make_temp_dir("image_qnpack");
        const support::run_result extracted = support::run_program({QNPACK_BINARY, "extract", on_image, "-d", out});
        EXPECT_EQ(extracted.code, 0) << extracted.err;
        const member& m = demo_members().at(packed);
        // Exactly one file may come out, under the member's name and not under that of the packed
        // file.
        EXPECT_EQ(support::list_dir(out), std::vector<std::string>{m.name});
        EXPECT_TRUE(support::read_file(out + "/" + m.name) == m.bytes);
        const std::string in_folder = std::string(DEMO_DIR) + "/" + packed;
        const support::run_result listed = support::run_program({QNPACK_BINARY, "list", on_image});
        // The listing shows the path it was given, so the two outputs differ there. The folder's
        // listing becomes the expected text once its path is replaced by the one on the image.
        std::string expected = support::run_program({QNPACK_BINARY, "list", in_folder}).out;
        ASSERT_NE(expected.rfind(in_folder), std::string::npos) << expected;
        expected.replace(expected.rfind(in_folder), in_folder.size(), on_image);
        EXPECT_EQ(listed.code, 0) << listed.err;
        EXPECT_EQ(listed.out, expected);
    }
    const support::run_result missing = support::run_program({QNPACK_BINARY, "test", image + ":\\NOPE.EX_"});
    EXPECT_EQ(missing.code, 1);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(missing.err.rfind("qnpack: " + image + ":\\NOPE.EX_: ", 0), 0u) << missing.err;
}

}  // namespace
