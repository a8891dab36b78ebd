// The FAT image reader over images made by the host's FAT tools: every file
// found with its name, size, date, time, attribute and bytes, on floppies,
// hard-disk volumes of several cluster and sector sizes, and a partitioned
// disk.
#include <gtest/gtest.h>

#include <set>

#include "image_fixture.h"
#include "platform/host/image/fat_image.h"

namespace {

using namespace image_test;
using host::fat_image::entry;
using host::fat_image::volume;

std::vector<std::string> split(const std::string& dos_path)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    for (std::size_t at = dos_path.find('\\'); at != std::string::npos; at = dos_path.find('\\', start)) {
        names.push_back(dos_path.substr(start, at - start));
        start = at + 1;
    }
    names.push_back(dos_path.substr(start));
    return names;
}

std::string whole_file(const volume& v, const entry& info)
{
    host::fat_image::file f;
    std::string error;
    EXPECT_TRUE(v.open_file(info, &f, &error)) << error;
    std::string bytes(info.size, '\0');
    // Pieces of an odd length, so that reads start inside clusters.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const long long got = v.read(f, at, bytes.data() + at, std::min<std::size_t>(777, bytes.size() - at), &error);
        EXPECT_GT(got, 0) << error;
        if (got <= 0) {
            break;
        }
        at += static_cast<std::size_t>(got);
    }
    char past = 0;
    EXPECT_EQ(v.read(f, info.size, &past, 1, &error), 0);
    return bytes;
}

// Every source file is found under its path with its bytes and date, and
// the directories hold exactly the files copied into them.
void expect_files(const volume& v, const std::vector<source_file>& files)
{
    std::map<std::string, std::set<std::string>> expected_listing;
    for (const source_file& f : files) {
        SCOPED_TRACE(f.dos_path);
        std::vector<std::string> names = split(f.dos_path);
        // Lower case finds the upper-case entry.
        for (char& c : names.back()) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        entry found{};
        std::string error;
        ASSERT_TRUE(v.lookup(names, &found, &error)) << error;
        EXPECT_FALSE(found.is_directory);
        EXPECT_EQ(found.size, f.bytes.size());
        EXPECT_EQ(found.date, dos_date(f.modified));
        EXPECT_EQ(found.time, dos_time(f.modified));
        EXPECT_EQ(found.read_only, f.read_only);
        EXPECT_TRUE(whole_file(v, found) == f.bytes);
        std::string parent;
        std::string child = split(f.dos_path)[0];
        for (std::size_t i = 1; i < names.size(); ++i) {
            expected_listing[parent].insert(child + "/");
            parent += (parent.empty() ? "" : "\\") + child;
            child = split(f.dos_path)[i];
        }
        expected_listing[parent].insert(child);
    }
    for (const auto& [dir, wanted] : expected_listing) {
        SCOPED_TRACE("directory " + dir);
        entry directory{};
        std::string error;
        ASSERT_TRUE(v.lookup(dir.empty() ? std::vector<std::string>{} : split(dir), &directory, &error)) << error;
        ASSERT_TRUE(directory.is_directory);
        std::vector<entry> listing;
        ASSERT_TRUE(v.list(directory, &listing, &error)) << error;
        std::set<std::string> names;
        for (const entry& e : listing) {
            names.insert(e.name + (e.is_directory ? "/" : ""));
        }
        EXPECT_EQ(names, wanted);
    }
}

struct made_volume {
    const char* name;
    std::vector<std::string> mkfs;  // options before the image
    const char* kilobytes;
    int fat_bits;
};

const made_volume made_volumes[] = {
    {"floppy_360k", {"-F", "12"}, "360", 12},
    {"floppy_1440k", {"-F", "12"}, "1440", 12},
    {"fat12_8_sector_clusters", {"-F", "12", "-s", "8"}, "8000", 12},
    {"fat12_2048_byte_sectors", {"-F", "12", "-S", "2048", "-s", "1"}, "4000", 12},
    {"fat16_1_sector_clusters", {"-F", "16", "-s", "1"}, "16384", 16},
    {"fat16_4_sector_clusters", {"-F", "16", "-s", "4"}, "40000", 16},
    {"fat16_one_fat_4096_byte_sectors", {"-F", "16", "-f", "1", "-S", "4096", "-s", "1"}, "65536", 16},
    {"fat16_2_gb", {"-F", "16", "-s", "64"}, "2000000", 16},
    // The FAT32 sizes: mkfs.fat's own choice for 600 MB (4 KiB clusters),
    // the fewest clusters of one sector, and a FAT of many 32 KiB pieces.
    {"fat32_600_mb", {"-F", "32"}, "614400", 32},
    {"fat32_1_sector_clusters", {"-F", "32", "-s", "1"}, "34000", 32},
    {"fat32_one_fat_4096_byte_sectors", {"-F", "32", "-f", "1", "-S", "4096", "-s", "1"}, "300000", 32},
    {"fat32_4_gb", {"-F", "32", "-s", "8"}, "4000000", 32},
};

void PrintTo(const made_volume& made, std::ostream* out)
{
    *out << made.name;
}

class made_images : public ::testing::TestWithParam<made_volume> {};

TEST_P(made_images, hold_every_file_with_its_bytes_and_date)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const made_volume& made = GetParam();
    const std::string image = support::make_temp_dir("image") + "/disk.img";
    std::vector<std::string> mkfs{"mkfs.fat", "-C"};
    mkfs.insert(mkfs.end(), made.mkfs.begin(), made.mkfs.end());
    mkfs.push_back(image);
    mkfs.push_back(made.kilobytes);
    ASSERT_NO_FATAL_FAILURE(tool(mkfs));
    const std::vector<source_file> files = sample_files();
    ASSERT_NO_FATAL_FAILURE(fill_image(image, files));

    std::string error;
    std::unique_ptr<volume> v = volume::open(image, 0, &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->fat_bits(), made.fat_bits);
    expect_files(*v, files);

    entry missing{};
    EXPECT_FALSE(v->lookup({"NOPE.TXT"}, &missing, &error));
    EXPECT_EQ(error, "NOPE.TXT: not found");
    EXPECT_FALSE(v->lookup({"README.TXT", "X"}, &missing, &error));
    EXPECT_EQ(error, "README.TXT: not a directory");
}

INSTANTIATE_TEST_SUITE_P(tools, made_images, ::testing::ValuesIn(made_volumes),
                         [](const auto& made) { return std::string(made.param.name); });

// A DOS 1 floppy has no parameter block: its size and the media byte that
// starts its FAT give the layout.
TEST(early_floppies, without_a_parameter_block_are_known_by_size_and_media_byte)
{
    struct kind {
        const char* kilobytes;
        std::vector<std::string> options;
    };
    const kind kinds[] = {
        {"160", {"-s", "1", "-r", "64", "-M", "0xFE"}},
        {"180", {"-s", "1", "-r", "64", "-M", "0xFC"}},
        {"320", {"-s", "2", "-r", "112", "-M", "0xFF"}},
        {"360", {"-s", "2", "-r", "112", "-M", "0xFD"}},
    };
    const std::vector<source_file> files = {sample_files()[0], sample_files()[7], sample_files()[8]};
    for (const kind& k : kinds) {
        SCOPED_TRACE(std::string(k.kilobytes) + " KB");
        const std::string image = support::make_temp_dir("floppy") + "/disk.img";
        std::vector<std::string> mkfs{"mkfs.fat", "-C", "-F", "12", "-f", "2"};
        mkfs.insert(mkfs.end(), k.options.begin(), k.options.end());
        mkfs.push_back(image);
        mkfs.push_back(k.kilobytes);
        ASSERT_NO_FATAL_FAILURE(tool(mkfs));
        ASSERT_NO_FATAL_FAILURE(fill_image(image, files));
        std::string bytes = support::read_file(image);
        // Wipe the boot sector as a DOS 1 disk has it: no parameter block.
        std::fill(bytes.begin() + 3, bytes.begin() + 0x3E, '\0');
        support::write_file(image, bytes);

        std::string error;
        std::unique_ptr<volume> v = volume::open(image, 0, &error);
        ASSERT_NE(v, nullptr) << error;
        expect_files(*v, files);

        // The same disk with another media byte is no volume.
        bytes[512] = static_cast<char>(0xF9);
        support::write_file(image, bytes);
        EXPECT_EQ(volume::open(image, 0, &error), nullptr);
        EXPECT_NE(error.find("no FAT volume: bytes per sector 0"), std::string::npos) << error;
    }
}

// A hard-disk image: a partition table with a foreign partition first and
// a FAT16 one second.
TEST(partitioned_disks, use_the_first_fat_partition_or_the_one_asked_for)
{
    const std::string image = support::make_temp_dir("partitioned") + "/disk.img";
    ASSERT_NO_FATAL_FAILURE(tool({"truncate", "-s", "40M", image}));
    const std::string table = support::make_temp_dir("partitioned") + "/table";
    support::write_file(table, "label: dos\nstart=2048, size=4096, type=83\nstart=8192, size=65536, type=6\n");
    ASSERT_NO_FATAL_FAILURE(tool({"sh", "-c", "sfdisk --no-reread --no-tell-kernel \"$0\" < \"$1\"", image, table}));
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-F", "16", "--offset=8192", image, "32768"}));
    const std::vector<source_file> files = sample_files();
    ASSERT_NO_FATAL_FAILURE(fill_image(image + "@@4M", files));

    for (int partition : {0, 2}) {
        SCOPED_TRACE(partition);
        std::string error;
        std::unique_ptr<volume> v = volume::open(image, partition, &error);
        ASSERT_NE(v, nullptr) << error;
        expect_files(*v, files);
    }
    struct refusal {
        int partition;
        const char* error;
    };
    const refusal refusals[] = {
        {1, "partition 1 (type 83h) is not a FAT partition"},
        {3, "partition 3 (type 00h) is not a FAT partition"},
        {5, "partition 5 is not 1 to 4"},
    };
    for (const refusal& r : refusals) {
        std::string error;
        EXPECT_EQ(volume::open(image, r.partition, &error), nullptr);
        EXPECT_EQ(error, image + ": " + r.error);
    }

    // The partition's end moved before the volume's: the volume no longer fits.
    std::string bytes = support::read_file(image);
    put_word(&bytes, 0x1BE + 16 + 12, 30000);
    put_word(&bytes, 0x1BE + 16 + 14, 0);
    support::write_file(image, bytes);
    std::string error;
    EXPECT_EQ(volume::open(image, 0, &error), nullptr);
    EXPECT_NE(error.find("truncated image"), std::string::npos) << error;
}

}  // namespace

namespace {

// A file written into the hole another left behind lies in two pieces: its
// bytes still read in order, also by reads that span the gap.
TEST(fragmented_files, read_across_their_pieces)
{
    const std::string image = support::make_temp_dir("fragmented") + "/disk.img";
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", "-F", "12", image, "1440"}));
    const std::vector<source_file> first = {
        {"A.BIN", pattern_bytes(5000, 11), utc(1990, 1, 2, 3, 4, 6), false},
        {"HOLE.BIN", pattern_bytes(6000, 12), utc(1990, 1, 2, 3, 4, 6), false},
        {"C.BIN", pattern_bytes(3000, 13), utc(1990, 1, 2, 3, 4, 6), false},
    };
    ASSERT_NO_FATAL_FAILURE(fill_image(image, first));
    ASSERT_NO_FATAL_FAILURE(tool({"mdel", "-i", image, "::/HOLE.BIN"}));
    const source_file split_file{"SPLIT.BIN", pattern_bytes(20000, 14), utc(1999, 9, 9, 9, 9, 8), false};
    ASSERT_NO_FATAL_FAILURE(fill_image(image, {split_file}));

    std::string error;
    std::unique_ptr<volume> v = volume::open(image, 0, &error);
    ASSERT_NE(v, nullptr) << error;
    entry found{};
    ASSERT_TRUE(v->lookup({"SPLIT.BIN"}, &found, &error)) << error;
    host::fat_image::file f;
    ASSERT_TRUE(v->open_file(found, &f, &error)) << error;
    bool contiguous = true;
    for (std::size_t i = 1; i < f.clusters.size(); ++i) {
        contiguous = contiguous && f.clusters[i] == f.clusters[i - 1] + 1;
    }
    ASSERT_FALSE(contiguous) << "mtools wrote the file in one piece";
    std::string bytes(found.size, '\0');
    ASSERT_EQ(v->read(f, 0, bytes.data(), bytes.size(), &error), 20000) << error;
    EXPECT_TRUE(bytes == split_file.bytes);
    EXPECT_TRUE(whole_file(*v, found) == split_file.bytes);
    // The deleted entry is gone from the listing.
    std::vector<entry> root;
    entry top{};
    ASSERT_TRUE(v->lookup({}, &top, &error));
    ASSERT_TRUE(v->list(top, &root, &error)) << error;
    std::set<std::string> names;
    for (const entry& e : root) {
        names.insert(e.name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"A.BIN", "C.BIN", "SPLIT.BIN"}));
}

}  // namespace
