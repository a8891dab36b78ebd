// Damaged images, each made from a good floppy image by patching bytes: the
// reader ends with the error for the mount or for the one file, and reads
// nothing outside the image.
#include <gtest/gtest.h>

#include <functional>

#include "image_fixture.h"
#include "platform/host/fat_image.h"

namespace {

using namespace image_test;
using host::fat_image::entry;
using host::fat_image::volume;

// Where the patched pieces of the good image are.
struct places {
    layout l;
    std::size_t big_record;  // BIG.BIN in the root directory
    unsigned big_cluster;
    std::size_t sub_record;  // SUB in the root directory
    unsigned sub_cluster;
    std::size_t sub_data;     // SUB's first cluster
    std::size_t deep_record;  // DEEP in SUB
};

class hostile_images : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = new std::string;
        const std::string path = support::make_temp_dir("hostile") + "/good.img";
        tool({"mkfs.fat", "-C", "-F", "12", path, "1440"});
        fill_image(path, sample_files());
        *image_ = support::read_file(path);
    }
    static void TearDownTestSuite()
    {
        delete image_;
        image_ = nullptr;
    }

    static places find_places(const std::string& image)
    {
        places p{};
        p.l = layout_of(image);
        p.big_record = record_at(image, p.l.root, p.l.data - p.l.root, "BIG     BIN");
        p.big_cluster = word(image, p.big_record + 0x1A);
        p.sub_record = record_at(image, p.l.root, p.l.data - p.l.root, "SUB        ");
        p.sub_cluster = word(image, p.sub_record + 0x1A);
        p.sub_data = p.l.data + (p.sub_cluster - 2) * p.l.cluster_bytes;
        p.deep_record = record_at(image, p.sub_data, p.l.cluster_bytes, "DEEP       ");
        return p;
    }

    static std::string* image_;
};

std::string* hostile_images::image_ = nullptr;

enum class stage { mount, lookup, open, read };

struct hostile_case {
    const char* name;
    std::function<void(std::string*, const places&)> patch;
    stage fails_at;
    std::vector<std::string> path;  // what is looked up, opened and read
    std::string error;              // the end of the error line
};

const unsigned last_cluster_12 = 2847 + 1;  // a 1.44 MB floppy has 2847 clusters

const hostile_case hostile_cases[] = {
    {"fat_loop",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.big_cluster + 2, p.big_cluster); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster chain loops"},
    {"chain_past_the_last_cluster",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.big_cluster + 2, last_cluster_12 + 1); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 2849 is outside the volume"},
    {"free_cluster_inside_a_chain",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.big_cluster + 2, 0); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 0 is outside the volume"},
    {"bad_cluster_inside_a_chain",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.big_cluster + 2, 0xFF7); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 4087 is outside the volume"},
    {"first_cluster_out_of_range",
     [](std::string* i, const places& p) { put_word(i, p.big_record + 0x1A, 0xFF0); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 4080 is outside the volume"},
    {"first_cluster_reserved",
     [](std::string* i, const places& p) { put_word(i, p.big_record + 0x1A, 1); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 1 is outside the volume"},
    {"chain_shorter_than_the_size",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.big_cluster + 2, 0xFFF); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster chain shorter than the size"},
    {"chain_longer_than_the_size",
     [](std::string* i, const places& p) { put_word(i, p.big_record + 0x1C, 1000); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster chain longer than the size"},
    {"size_without_clusters",
     [](std::string* i, const places& p) { put_word(i, p.big_record + 0x1A, 0); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: no clusters for its 70000 bytes"},
    {"size_beyond_the_volume",
     [](std::string* i, const places& p) { put_word(i, p.big_record + 0x1E, 0xFFFF); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster chain shorter than the size"},
    {"directory_chain_loop",
     [](std::string* i, const places& p) { set_fat12(i, p.l, p.sub_cluster, p.sub_cluster); },
     stage::lookup,
     {"SUB", "MIDDLE.TXT"},
     "SUB: cluster chain loops"},
    {"dot_names_another_directory",
     [](std::string* i, const places& p) { put_word(i, p.sub_data + 0x1A, p.sub_cluster + 1); },
     stage::lookup,
     {"SUB", "MIDDLE.TXT"},
     "SUB: directory loop (\".\" names another directory)"},
    {"subdirectory_names_its_parent",
     [](std::string* i, const places& p) { put_word(i, p.deep_record + 0x1A, p.sub_cluster); },
     stage::lookup,
     {"SUB", "DEEP", "NOTES.TXT"},
     "DEEP: directory loop"},
    {"subdirectory_names_the_root",
     [](std::string* i, const places& p) { put_word(i, p.deep_record + 0x1A, 0); },
     stage::lookup,
     {"SUB", "DEEP", "NOTES.TXT"},
     "DEEP: directory loop"},
    {"directory_cluster_out_of_range",
     [](std::string* i, const places& p) { put_word(i, p.sub_record + 0x1A, 4000); },
     stage::lookup,
     {"SUB", "MIDDLE.TXT"},
     "SUB: cluster number 4000 is outside the volume"},
    {"truncated_image",
     [](std::string* i, const places&) { i->resize(1000000); },
     stage::mount,
     {},
     "truncated image: the volume needs 1474560 bytes, the image ends at 1000000"},
    {"shorter_than_a_sector",
     [](std::string* i, const places&) { i->resize(300); },
     stage::mount,
     {},
     "shorter than one sector"},
    {"parameter_block_of_zeros",
     [](std::string* i, const places&) { std::fill(i->begin() + 0x0B, i->begin() + 0x24, '\0'); },
     stage::mount,
     {},
     "no FAT volume: bytes per sector 0 is not a power of two from 512 to 4096"},
    {"sector_size_not_a_power_of_two",
     [](std::string* i, const places&) { put_word(i, 0x0B, 768); },
     stage::mount,
     {},
     "no FAT volume: bytes per sector 768 is not a power of two from 512 to 4096"},
    {"cluster_size_not_a_power_of_two",
     [](std::string* i, const places&) { (*i)[0x0D] = 3; },
     stage::mount,
     {},
     "no FAT volume: sectors per cluster 3 is not a power of two"},
    {"no_reserved_sectors",
     [](std::string* i, const places&) { put_word(i, 0x0E, 0); },
     stage::mount,
     {},
     "no FAT volume: no reserved sectors"},
    {"three_fats",
     [](std::string* i, const places&) { (*i)[0x10] = 3; },
     stage::mount,
     {},
     "no FAT volume: FAT count 3 is not 1 or 2"},
    {"no_root_entries",
     [](std::string* i, const places&) { put_word(i, 0x11, 0); },
     stage::mount,
     {},
     "no FAT volume: no root directory entries (not a FAT12 or FAT16 volume)"},
    {"fat_size_zero",
     [](std::string* i, const places&) { put_word(i, 0x16, 0); },
     stage::mount,
     {},
     "no FAT volume: FAT size 0 (not a FAT12 or FAT16 volume)"},
    {"fat_too_small",
     [](std::string* i, const places&) { put_word(i, 0x16, 2); },
     stage::mount,
     {},
     "the FAT is too small for 2861 clusters"},
    {"tables_fill_the_volume",
     [](std::string* i, const places&) { put_word(i, 0x0E, 2880); },
     stage::mount,
     {},
     "the FATs and root directory fill the whole volume"},
    {"more_sectors_than_the_image",
     [](std::string* i, const places&) { put_word(i, 0x13, 5760); },
     stage::mount,
     {},
     "truncated image: the volume needs 2949120 bytes, the image ends at 1474560"},
};

// The case's name in test listings, in place of its bytes.
void PrintTo(const hostile_case& c, std::ostream* out)
{
    *out << c.name;
}

class hostile_image_cases : public hostile_images, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(hostile_image_cases, end_with_their_error)
{
    const hostile_case& c = GetParam();
    std::string bytes = *image_;
    c.patch(&bytes, find_places(bytes));
    const std::string path = support::make_temp_dir("hostile") + "/bad.img";
    support::write_file(path, bytes);

    std::string error;
    std::unique_ptr<volume> v = volume::open(path, 0, &error);
    if (c.fails_at == stage::mount) {
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(error, path + ": " + c.error);
        return;
    }
    ASSERT_NE(v, nullptr) << error;
    entry found{};
    const bool looked_up = v->lookup(c.path, &found, &error);
    if (c.fails_at == stage::lookup) {
        EXPECT_FALSE(looked_up);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(looked_up) << error;
    host::fat_image::file f;
    EXPECT_FALSE(v->open_file(found, &f, &error));
    EXPECT_EQ(error, c.error);
    // The rest of the volume is still read.
    ASSERT_TRUE(v->lookup({"SUB", "DEEP", "NOTES.TXT"}, &found, &error)) << error;
    EXPECT_TRUE(v->open_file(found, &f, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(patched, hostile_image_cases, ::testing::ValuesIn(hostile_cases),
                         [](const auto& hostile) { return std::string(hostile.param.name); });

// The image shrinks after the mount: a read that reaches past its new end
// fails, the bytes before it still read.
TEST_F(hostile_images, image_cut_after_the_mount_fails_the_read)
{
    const std::string path = support::make_temp_dir("hostile") + "/cut.img";
    support::write_file(path, *image_);
    std::string error;
    std::unique_ptr<volume> v = volume::open(path, 0, &error);
    ASSERT_NE(v, nullptr) << error;
    entry found{};
    host::fat_image::file f;
    ASSERT_TRUE(v->lookup({"BIG.BIN"}, &found, &error)) << error;
    ASSERT_TRUE(v->open_file(found, &f, &error)) << error;
    const places p = find_places(*image_);
    const std::size_t file_start = p.l.data + (p.big_cluster - 2) * p.l.cluster_bytes;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(file_start + 1000)), 0);

    std::string bytes(2000, '\0');
    EXPECT_EQ(v->read(f, 0, bytes.data(), 1000, &error), 1000);
    EXPECT_EQ(bytes.substr(0, 1000), sample_files()[7].bytes.substr(0, 1000));
    EXPECT_EQ(v->read(f, 0, bytes.data(), 2000, &error), -1);
    EXPECT_EQ(error, "BIG.BIN: the image ends inside the file");
}

}  // namespace
