// Image drives over the layouts the host's tools make: files with long names
// on FAT12, FAT16 and FAT32, read through the DOS services by the 8.3 names
// mtools gave them; a disk with two FAT partitions; the same disk as a fixed
// VHD image; and the disk containers that are refused with the way to
// convert them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/image/fat_image.h"

namespace {

using namespace image_test;

// The short names, sizes and long names mdir lists for a directory ("."
// and ".." left out): "LONGFI~1.TXT" for "Long File Name.txt".
struct listed {
    std::string short_name;
    bool is_directory;
    std::string long_name;
};

std::vector<listed> mdir(const std::string& target, const std::string& directory)
{
    const support::run_result result = run_tool({"mdir", "-a", "-i", target, "::/" + directory});
    EXPECT_EQ(result.code, 0) << result.err;
    std::vector<listed> out;
    std::size_t start = 0;
    while (start < result.out.size()) {
        std::size_t end = result.out.find('\n', start);
        end = end == std::string::npos ? result.out.size() : end;
        const std::string line = result.out.substr(start, end - start);
        start = end + 1;
        // "NAME     EXT   size-or-<DIR> date time [long name]"
        if (line.size() < 23 || line[8] != ' ' || line[0] == ' ' || line.compare(0, 9, "Directory") == 0) {
            continue;
        }
        std::string base = line.substr(0, 8);
        std::string extension = line.substr(9, 3);
        base.erase(base.find_last_not_of(' ') + 1);
        extension.erase(extension.find_last_not_of(' ') + 1);
        if (base == "." || base == "..") {
            continue;
        }
        listed entry{extension.empty() ? base : base + "." + extension, line.find("<DIR>") != std::string::npos, ""};
        // The long name follows the time ("11:29  Long File Name.txt").
        const std::size_t colon = line.find(':', 22);
        if (colon != std::string::npos && colon + 5 < line.size()) {
            entry.long_name = line.substr(colon + 5);
        }
        out.push_back(entry);
    }
    return out;
}

// The whole file through the DOS services, with its DOS date and time.
struct read_back {
    bool opened;
    std::string bytes;
    dos::ftime stamp;
};

read_back dos_read(const std::string& dos_path)
{
    read_back r{false, "", {}};
    const int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return r;
    }
    r.opened = true;
    char buffer[4000];
    int got = 0;
    while ((got = dos::_read(handle, buffer, sizeof buffer)) > 0) {
        r.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(dos::getftime(handle, &r.stamp), 0);
    EXPECT_EQ(dos::close(handle), 0);
    return r;
}

// Files whose names DOS cannot keep, beside 8.3 ones: mtools gives each a
// long-name entry and an 8.3 alias, and DOS sees the alias only.
std::vector<source_file> long_named_files()
{
    return {
        {"Long File Name.txt", pattern_bytes(5000, 21), utc(1995, 8, 24, 10, 30, 0), false},
        {"readme.markdown", "Quintrel\r\n", utc(2001, 1, 2, 3, 4, 6), false},
        {"PLAIN.TXT", pattern_bytes(700, 22), utc(1992, 4, 5, 6, 7, 8), false},
        {"a very long directory name\\and a long file inside.data", pattern_bytes(9000, 23),
         utc(2015, 11, 30, 23, 58, 40), false},
        {"a very long directory name\\SHORT.BIN", pattern_bytes(100, 24), utc(1989, 12, 31, 0, 0, 2), false},
    };
}

class long_names : public ::testing::TestWithParam<std::vector<std::string>> {
protected:
    void TearDown() override
    {
        host::reset();
    }
};

// Every file under the 8.3 name mdir shows reads through the DOS services
// with mtype's bytes and its own date; the listing of each directory is
// mdir's, without a piece of a long name.
TEST_P(long_names, are_read_past_and_files_found_by_their_short_names)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string image = support::make_temp_dir("long_names") + "/disk.img";
    // {"-F", bits, kilobytes}
    const std::vector<std::string>& made = GetParam();
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", made[0], made[1], image, made[2]}));
    const std::vector<source_file> files = long_named_files();
    ASSERT_NO_FATAL_FAILURE(fill_image(image, files));

    support::reset_machine();
    std::string error;
    ASSERT_TRUE(host::mount('D', image, -1, &error)) << error;
    std::unique_ptr<host::fat_image::volume> v = host::fat_image::volume::open(image, 0, &error);
    ASSERT_NE(v, nullptr) << error;

    std::size_t files_seen = 0;
    for (const std::string& directory : {std::string(), std::string("a very long directory name")}) {
        SCOPED_TRACE("directory " + directory);
        const std::vector<listed> expected = mdir(image, directory);
        ASSERT_FALSE(expected.empty());
        // The 8.3 name of the directory itself, as DOS names it.
        std::string dos_directory;
        for (const listed& l : mdir(image, "")) {
            if (!directory.empty() && l.long_name == directory) {
                dos_directory = l.short_name + "\\";
            }
        }
        ASSERT_EQ(dos_directory.empty(), directory.empty());

        host::fat_image::entry where{};
        std::vector<host::fat_image::entry> contents;
        std::vector<std::string> names;
        if (!directory.empty()) {
            names.push_back(dos_directory.substr(0, dos_directory.size() - 1));
        }
        ASSERT_TRUE(v->lookup(names, &where, &error)) << error;
        ASSERT_TRUE(v->list(where, &contents, &error)) << error;
        std::set<std::string> listed_names;
        for (const host::fat_image::entry& e : contents) {
            listed_names.insert(e.name);
        }
        std::set<std::string> mdir_names;
        for (const listed& l : expected) {
            mdir_names.insert(l.short_name);
        }
        EXPECT_EQ(listed_names, mdir_names);

        for (const listed& l : expected) {
            if (l.is_directory) {
                continue;
            }
            SCOPED_TRACE(l.short_name);
            const std::string host_name = l.long_name.empty() ? l.short_name : l.long_name;
            const auto source = std::find_if(files.begin(), files.end(), [&](const source_file& f) {
                return f.dos_path == (directory.empty() ? host_name : directory + "\\" + host_name);
            });
            ASSERT_NE(source, files.end());
            const read_back r = dos_read("D:\\" + dos_directory + l.short_name);
            ASSERT_TRUE(r.opened);
            const support::run_result typed =
                run_tool({"mtype", "-i", image, "::/" + (directory.empty() ? "" : directory + "/") + host_name});
            ASSERT_EQ(typed.code, 0) << typed.err;
            EXPECT_TRUE(r.bytes == typed.out);
            EXPECT_TRUE(r.bytes == source->bytes);
            EXPECT_EQ(r.stamp.ft_date, dos_date(source->modified));
            EXPECT_EQ(r.stamp.ft_time, dos_time(source->modified));
            ++files_seen;
        }
    }
    EXPECT_EQ(files_seen, files.size());
    // A long name is not a DOS name: it names nothing on the drive.
    EXPECT_FALSE(dos_read("D:\\readme.markdown").opened);
}

INSTANTIATE_TEST_SUITE_P(fat, long_names,
                         ::testing::Values(std::vector<std::string>{"-F", "12", "1440"},
                                           std::vector<std::string>{"-F", "16", "16384"},
                                           std::vector<std::string>{"-F", "32", "614400"}),
                         [](const auto& made) { return "fat" + made.param[1]; });

// A hard disk of two FAT partitions, FAT16 (06h) first and FAT32 (0Ch)
// second, each with its own files.
class two_partitions : public ::testing::Test {
protected:
    static constexpr std::uint64_t second_start = 67584;  // sectors

    static void SetUpTestSuite()
    {
        if (!have_fat_tools()) {
            return;
        }
        disk_ = new std::string(support::make_temp_dir("two_partitions") + "/disk.img");
        tool({"truncate", "-s", "80M", *disk_});
        const std::string table = support::make_temp_dir("two_partitions") + "/table";
        support::write_file(table, "label: dos\nstart=2048, size=65536, type=6\nstart=" + std::to_string(second_start) +
                                       ", size=90000, type=c\n");
        tool({"sh", "-c", "sfdisk --no-reread --no-tell-kernel \"$0\" < \"$1\"", *disk_, table});
        tool({"mkfs.fat", "-F", "16", "--offset=2048", *disk_, "32768"});
        tool({"mkfs.fat", "-F", "32", "-s", "1", "--offset=" + std::to_string(second_start), *disk_, "45000"});
        fill_image(*disk_ + "@@1M", first_files());
        fill_image(*disk_ + "@@" + std::to_string(second_start * 512), second_files());
    }
    static void TearDownTestSuite()
    {
        delete disk_;
        disk_ = nullptr;
    }
    void SetUp() override
    {
        SKIP_WITHOUT_FAT_TOOLS();
        support::reset_machine();
    }
    void TearDown() override
    {
        host::reset();
    }

    static std::vector<source_file> first_files()
    {
        return {{"FIRST.TXT", "the FAT16 partition\r\n", utc(1994, 2, 3, 4, 5, 6), false}};
    }
    static std::vector<source_file> second_files()
    {
        return {
            {"SECOND.TXT", "the FAT32 partition\r\n", utc(2004, 6, 7, 8, 9, 10), false},
            sample_files()[7],
            sample_files()[9],
        };
    }
    // Every file of the list reads on the drive with its bytes and date.
    static void expect_drive_holds(char letter, const std::vector<source_file>& files)
    {
        for (const source_file& f : files) {
            SCOPED_TRACE(f.dos_path);
            const read_back r = dos_read(std::string(1, letter) + ":\\" + f.dos_path);
            ASSERT_TRUE(r.opened);
            EXPECT_TRUE(r.bytes == f.bytes);
            EXPECT_EQ(r.stamp.ft_date, dos_date(f.modified));
            EXPECT_EQ(r.stamp.ft_time, dos_time(f.modified));
        }
    }

    static std::string* disk_;
};

std::string* two_partitions::disk_ = nullptr;

TEST_F(two_partitions, the_first_is_the_default_and_the_second_is_chosen_by_number)
{
    std::string error;
    ASSERT_TRUE(host::mount('D', *disk_, -1, &error)) << error;
    ASSERT_TRUE(host::mount('E', *disk_, -1, &error, 2)) << error;
    expect_drive_holds('D', first_files());
    expect_drive_holds('E', second_files());
    EXPECT_FALSE(dos_read("D:\\SECOND.TXT").opened);
    EXPECT_FALSE(dos_read("E:\\FIRST.TXT").opened);
    std::unique_ptr<host::fat_image::volume> v = host::fat_image::volume::open(*disk_, 2, &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->fat_bits(), 32);
}

// The same disk with a fixed VHD footer behind it reads the same; the
// footer is no part of the disk, so a volume that would need its bytes is
// truncated.
TEST_F(two_partitions, a_fixed_vhd_image_is_the_disk_in_front_of_its_footer)
{
    const std::string dir = support::make_temp_dir("vhd");
    const std::string vhd = dir + "/disk.vhd";
    ASSERT_NO_FATAL_FAILURE(tool({"cp", "--sparse=always", *disk_, vhd}));
    constexpr std::uint64_t disk_bytes = 80 << 20;
    const auto put_footer = [&vhd](const std::string& footer) {
        const int fd = ::open(vhd.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, footer.data(), footer.size(), static_cast<off_t>(disk_bytes)), 512);
        ::close(fd);
    };
    ASSERT_NO_FATAL_FAILURE(put_footer(vhd_footer(disk_bytes)));
    std::string error;
    ASSERT_TRUE(host::mount('D', vhd, -1, &error, 2)) << error;
    ASSERT_TRUE(host::mount('E', vhd, -1, &error)) << error;
    expect_drive_holds('D', second_files());
    expect_drive_holds('E', first_files());

    // A floppy whose last sector was made a footer: the volume lacks it.
    const std::string floppy = dir + "/floppy.vhd";
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", "-F", "12", floppy, "1440"}));
    std::string floppy_bytes = support::read_file(floppy);
    floppy_bytes.replace(floppy_bytes.size() - 512, 512, vhd_footer(floppy_bytes.size() - 512));
    support::write_file(floppy, floppy_bytes);
    EXPECT_EQ(host::fat_image::volume::open(floppy, 0, &error), nullptr);
    EXPECT_EQ(error, floppy + ": truncated image: the volume needs 1474560 bytes, the image ends at 1474048");

    // A footer whose checksum does not match is not taken for one.
    std::string bad = vhd_footer(disk_bytes);
    bad[50] = static_cast<char>(bad[50] ^ 1);
    ASSERT_NO_FATAL_FAILURE(put_footer(bad));
    EXPECT_EQ(host::fat_image::volume::open(vhd, 0, &error), nullptr);
    EXPECT_EQ(error, vhd + ": ends in a VHD footer whose checksum is wrong");
}

// Containers that are not a raw disk: each refused with what it is and the
// command that converts it, an output name beside it that is not its own.
TEST(disk_containers, are_refused_with_what_they_are_and_how_to_convert_them)
{
    struct container {
        const char* file;
        std::string start;  // the first bytes
        std::string end;    // the last 512 bytes, when they say it
        const char* what;
        const char* converted;
    };
    std::string vdi(0x44, '\0');
    vdi.replace(0, 4, "<<< ");
    vdi.replace(0x40, 4, "\x7F\x10\xDA\xBE");
    const container containers[] = {
        {"disk.qcow2", std::string("QFI\xFB\0\0\0\x03", 8), "", "a qcow2 image", "disk.img"},
        {"old.qcow", std::string("QFI\xFB\0\0\0\x01", 8), "", "a qcow image", "old.img"},
        {"disk.vmdk", "KDMV", "", "a VMDK image", "disk.img"},
        {"disk.vmdk", "# Disk DescriptorFile\nversion=1\n", "", "a VMDK descriptor", "disk.img"},
        {"disk.vdi", vdi, "", "a VDI image", "disk.img"},
        {"disk.vhdx", "vhdxfile", "", "a VHDX image", "disk.img"},
        {"dynamic.vhd", vhd_footer(1 << 20, 3).substr(0, 512), vhd_footer(1 << 20, 3), "a dynamic VHD image",
         "dynamic.img"},
        {"child.vhd", "", vhd_footer(1 << 20, 4), "a differencing VHD image", "child.img"},
        {"c.img", std::string("QFI\xFB\0\0\0\x02", 8), "", "a qcow2 image", "c-raw.img"},
        {"my disk", "KDMV", "", "a VMDK image", "my disk.img"},
    };
    const std::string dir = support::make_temp_dir("containers");
    for (const container& c : containers) {
        SCOPED_TRACE(c.file);
        const std::string path = dir + "/" + c.file;
        std::string bytes(65536, '\0');
        bytes.replace(0, c.start.size(), c.start);
        bytes.replace(bytes.size() - 512, c.end.size(), c.end);
        support::write_file(path, bytes);
        std::string error;
        EXPECT_EQ(host::fat_image::volume::open(path, 0, &error), nullptr);
        // A name with a blank is quoted for the shell.
        const auto word = [](const std::string& name) {
            return name.find(' ') == std::string::npos ? name : "'" + name + "'";
        };
        EXPECT_EQ(error, path + ": " + c.what +
                             ", not a raw disk image; convert it to a raw disk image with: qemu-img convert -O raw " +
                             word(path) + " " + word(dir + "/" + c.converted));
    }
}

}  // namespace
