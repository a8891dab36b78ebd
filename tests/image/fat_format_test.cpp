// New floppy images from the formatter: the parameter block, FATs and root
// directory of the volume the host's formatter makes for each size, clean to
// fsck.fat, and a volume that the host's FAT tools and the image drive both
// read and write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/image/fat_format.h"

namespace {

using namespace image_test;

std::string formatted(const std::string& path, unsigned kilobytes, std::uint32_t serial)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << path;
    std::string error;
    EXPECT_TRUE(host::fat_format::format_floppy(fd, kilobytes, serial, &error)) << error;
    ::close(fd);
    return support::read_file(path);
}

// The parameter block's fields, by offset and width, and the extended
// block's, but the serial.
struct field {
    const char* name;
    std::size_t offset;
    std::size_t bytes;
};
constexpr field bpb_fields[] = {
    {"jump", 0x00, 3},
    {"bytes per sector", 0x0B, 2},
    {"sectors per cluster", 0x0D, 1},
    {"reserved", 0x0E, 2},
    {"FATs", 0x10, 1},
    {"root entries", 0x11, 2},
    {"sectors", 0x13, 2},
    {"media", 0x15, 1},
    {"FAT sectors", 0x16, 2},
    {"per track", 0x18, 2},
    {"heads", 0x1A, 2},
    {"hidden", 0x1C, 4},
    {"large sectors", 0x20, 4},
    {"drive", 0x24, 1},
    {"reserved byte", 0x25, 1},
    {"signature", 0x26, 1},
    {"label", 0x2B, 11},
    {"type", 0x36, 8},
    {"boot signature", 0x1FE, 2},
};

class floppy_format : public ::testing::TestWithParam<unsigned> {};

TEST_P(floppy_format, matches_the_host_formatter_and_checks_clean)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const unsigned kilobytes = GetParam();
    const std::string dir = support::make_temp_dir("fat_format");
    const std::string ours_path = dir + "/ours.img";
    // Old bytes in the file are gone after the format.
    support::write_file(ours_path, std::string(3000000, '\x5A'));
    const std::string ours = formatted(ours_path, kilobytes, 0x12345678);
    const std::string theirs_path = dir + "/theirs.img";
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", theirs_path, std::to_string(kilobytes)}));
    const std::string theirs = support::read_file(theirs_path);

    ASSERT_EQ(ours.size(), kilobytes * 1024u);
    ASSERT_EQ(theirs.size(), ours.size());
    for (const field& f : bpb_fields) {
        EXPECT_EQ(ours.substr(f.offset, f.bytes), theirs.substr(f.offset, f.bytes)) << f.name;
    }
    EXPECT_EQ(ours.substr(0x27, 4), std::string("\x78\x56\x34\x12", 4)) << "serial";
    // FATs and root directory alike; everything after the boot sector as
    // the host's formatter leaves it (zeros but the FATs' first entries).
    EXPECT_TRUE(ours.compare(512, std::string::npos, theirs, 512, std::string::npos) == 0);
    // The boot code says the disk does not boot.
    EXPECT_NE(ours.find("This disk is not bootable"), std::string::npos);

    const support::run_result check = run_tool({"fsck.fat", "-n", ours_path});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("differ"), std::string::npos) << check.out;

    // The host's tools and the image drive read what the other wrote.
    ASSERT_NO_FATAL_FAILURE(fill_image(ours_path, {{"HELLO.TXT", "hello\r\n", utc(1995, 6, 7, 8, 9, 10), false}}));
    const support::run_result listing = run_tool({"mtype", "-i", ours_path, "::/HELLO.TXT"});
    EXPECT_EQ(listing.out, "hello\r\n");
    host::reset_files();
    std::string error;
    ASSERT_TRUE(host::mount('A', ours_path, -1, &error)) << error;
    dos::FILE* f = dos::fopen("A:\\HELLO.TXT", "rb");
    ASSERT_NE(f, nullptr) << dos::failure_reason();
    char bytes[16] = {};
    EXPECT_EQ(dos::fread(bytes, 1, sizeof bytes, f), 7u);
    dos::fclose(f);
    host::reset_files();
}

INSTANTIATE_TEST_SUITE_P(sizes, floppy_format, ::testing::Values(360u, 720u, 1200u, 1440u, 2880u));

TEST(floppy_format_sizes, other_sizes_are_refused_with_the_list)
{
    const std::string path = support::make_temp_dir("fat_format") + "/odd.img";
    support::write_file(path, "kept");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (unsigned kilobytes : {0u, 160u, 1439u, 1441u, 100000u}) {
        std::string error;
        EXPECT_FALSE(host::fat_format::format_floppy(fd, kilobytes, 1, &error)) << kilobytes;
        EXPECT_NE(error.find("360, 720, 1200, 1440 or 2880"), std::string::npos) << error;
        EXPECT_FALSE(host::fat_format::is_floppy_size(kilobytes));
    }
    ::close(fd);
    EXPECT_EQ(support::read_file(path), "kept");
}

}  // namespace
