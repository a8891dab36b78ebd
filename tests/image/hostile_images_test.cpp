// Damaged images, each made from a good floppy image or a good FAT32 volume
// by patching bytes: the reader ends with the error for the mount or for the
// one file, and reads nothing outside the image.
#include <gtest/gtest.h>

#include <functional>

#include "image_fixture.h"
#include "platform/host/image/fat_image.h"
#include "platform/host/image/fat_writer.h"

namespace {

using namespace image_test;
using host::fat_image::entry;
using host::fat_image::volume;

// Where the patched pieces of the good image are.
struct places {
    layout l;
    // Byte offset in the image. On FAT12 it is the fixed root area before the clusters, on FAT32
    // the data of cluster root_cluster.
    std::size_t root;  // the root directory's first sector (FAT32: its first cluster)
    std::size_t root_bytes;
    unsigned root_cluster;   // FAT32 only
    // Byte offset of the 32-byte directory record. The cases patch its fields from here: the first
    // cluster's high word at 14h and low word at 1Ah, the size at 1Ch.
    std::size_t big_record;  // BIG.BIN in the root directory
    unsigned big_cluster;
    std::size_t sub_record;  // SUB in the root directory
    unsigned sub_cluster;
    std::size_t sub_data;     // SUB's first cluster
    // Found in SUB's first cluster only, so DEEP must have its record there.
    std::size_t deep_record;  // DEEP in SUB
};

// Reads every position from the undamaged image. It has to run before a patch, because it follows
// the same fields that the patches overwrite: the parameter block, the records of BIG.BIN and SUB,
// and their cluster numbers.
places find_places(const std::string& image)
{
    places p{};
    p.l = layout_of(image);
    // The 16-bit FAT size at 16h is zero on FAT32, which keeps its size in the double word at 24h.
    const bool fat32 = word(image, 0x16) == 0;
    p.root_cluster = fat32 ? word(image, 0x2C) | word(image, 0x2E) << 16 : 0;
    // Clusters are numbered from 2, so cluster 2 lies right at the start of the data area and
    // cluster 5 lies three clusters behind it.
    p.root = fat32 ? p.l.data + (p.root_cluster - 2) * p.l.cluster_bytes : p.l.root;
    // On FAT32 only the root's first cluster is searched. With one sector of 512 bytes per cluster
    // that is 16 records, and BIG.BIN and SUB must be among them.
    p.root_bytes = fat32 ? p.l.cluster_bytes : p.l.data - p.l.root;
    // Names are compared as the directory stores them: eight characters and three for the
    // extension, padded with blanks and without the dot.
    p.big_record = record_at(image, p.root, p.root_bytes, "BIG     BIN");
    // The shift binds tighter than the bitwise or: the word at 14h becomes bits 16 to 31, the word
    // at 1Ah stays the low half.
    p.big_cluster = word(image, p.big_record + 0x1A) | word(image, p.big_record + 0x14) << 16;
    p.sub_record = record_at(image, p.root, p.root_bytes, "SUB        ");
    p.sub_cluster = word(image, p.sub_record + 0x1A) | word(image, p.sub_record + 0x14) << 16;
    p.sub_data = p.l.data + (p.sub_cluster - 2) * p.l.cluster_bytes;
    p.deep_record = record_at(image, p.sub_data, p.l.cluster_bytes, "DEEP       ");
    return p;
}

// Holds one good floppy image for a whole suite. The tests read it and patch copies, so no damage
// passes from one case to the next. The parameterized suite derived from this class runs the same
// static setup and teardown for itself, which is why teardown also clears the pointer.
class hostile_images : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        image_ = new std::string;
        const std::string path = support::make_temp_dir("hostile") + "/good.img";
        // 1440 blocks of 1024 bytes give 1474560 bytes, or 2880 sectors of 512. The messages in
        // the table below depend on this size.
        tool({"mkfs.fat", "-C", "-F", "12", path, "1440"});
        fill_image(path, sample_files());
        *image_ = support::read_file(path);
    }
    static void TearDownTestSuite()
    {
        delete image_;
        image_ = nullptr;
    }

    static std::string* image_;
};

std::string* hostile_images::image_ = nullptr;

// How far the reader gets with a damaged image. expect_case returns early for mount and lookup; a
// case that gets past both must fail in open_file.
enum class stage { mount, lookup, open, read };

struct hostile_case {
    const char* name;
    // Gets a private copy of the image and the positions found in the good one. Cases that damage
    // only the parameter block or the length ignore the positions.
    std::function<void(std::string*, const places&)> patch;
    stage fails_at;
    // One element per directory level, without a drive. Empty for the mount cases, which end
    // before anything is looked up.
    std::vector<std::string> path;  // what is looked up, opened and read
    // For a mount failure the image's path and a colon come before this text; for a lookup or an
    // open it is the whole message.
    std::string error;              // the end of the error line
};

// Cluster numbers start at 2, so 2847 clusters have the numbers 2 to 2848, and 2849 is the first
// number outside the volume.
const unsigned last_cluster_12 = 2847 + 1;  // a 1.44 MB floppy has 2847 clusters

// Some patches change one word of a wider field. BIG.BIN's 70000 bytes are 11170h and take 137
// clusters of 512 bytes. Writing 1000 to the low word of the size leaves the high word at 1, which
// gives 66536 bytes or 130 clusters, fewer than the chain has. FFFFh in the high word gives a size
// of nearly 4 GB. In fat_too_small the FATs shrink from the good size to 2 sectors each, so 2880 -
// 1 - 4 - 14 leaves 2861 clusters, while 1024 bytes hold only 682 entries of 12 bits.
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

// Joins the shared image with the table's parameter, so that each row runs as a test of its own.
class hostile_image_cases : public hostile_images, public ::testing::WithParamInterface<hostile_case> {};

// Patches the good image, mounts it, then looks up, opens and reads the
// case's path: the stage the case names fails with its error, every earlier
// one succeeds, and after a failed open the rest of the volume still reads.
void expect_case(const std::string& good, const places& p, const hostile_case& c)
{
    // A copy, since the good image serves all later cases too.
    std::string bytes = good;
    c.patch(&bytes, p);
    const std::string path = support::make_temp_dir("hostile") + "/bad.img";
    ASSERT_NO_FATAL_FAILURE(write_sparse(path, bytes));

    // Mounted for writing, the damage is refused in the same words and the
    // image is left as it is: the file is neither removed nor replaced.
    {
        // The writer gets its own scope: it is destroyed before the file is compared below, so
        // that a change made while closing would be noticed as well.
        std::string why;
        std::unique_ptr<host::fat_image::writer> w = host::fat_image::writer::open(path, 0, &why);
        if (c.fails_at == stage::mount) {
            EXPECT_EQ(w, nullptr);
            // The writer must give the same message as the reader does further down, with the path
            // in front.
            EXPECT_EQ(why, path + ": " + c.error);
        } else {
            ASSERT_NE(w, nullptr) << why;
            EXPECT_FALSE(w->remove(c.path, &why));
            // The refusal may come at either step: create returns a negative number, or it returns
            // a handle and keep fails. The test of the sign comes first, so keep is called only
            // with a handle that create gave out.
            const int started = w->create(c.path, &why);
            EXPECT_TRUE(started < 0 || !w->keep(started, &why));
        }
        // Compared inside EXPECT_TRUE, so that a difference does not print two whole images.
        EXPECT_TRUE(support::read_file(path) == bytes);
    }

    std::string error;
    std::unique_ptr<volume> v = volume::open(path, 0, &error);
    if (c.fails_at == stage::mount) {
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(error, path + ": " + c.error);
        return;
    }
    ASSERT_NE(v, nullptr) << error;
    entry found{};
    // The result is kept instead of asserted at once, because the lookup cases expect false here
    // and the open cases expect true.
    const bool looked_up = v->lookup(c.path, &found, &error);
    if (c.fails_at == stage::lookup) {
        EXPECT_FALSE(looked_up);
        EXPECT_EQ(error, c.error);
        return;
    }
    ASSERT_TRUE(looked_up) << error;
    host::fat_image::file f;
    // The lookup has succeeded, so the record was readable; the damage in the cluster chain, first
    // cluster or size shows only when the file is opened.
    EXPECT_FALSE(v->open_file(found, &f, &error));
    EXPECT_EQ(error, c.error);
    // The rest of the volume is still read.
    ASSERT_TRUE(v->lookup({"SUB", "DEEP", "NOTES.TXT"}, &found, &error)) << error;
    // Reaching this file takes the root, SUB and DEEP, so it shows that the failed open left the
    // volume usable. The entry and the file object of the failed attempt are used again on
    // purpose.
    EXPECT_TRUE(v->open_file(found, &f, &error)) << error;
}

TEST_P(hostile_image_cases, end_with_their_error)
{
    // An ASSERT inside expect_case leaves only that function; the wrapper makes the test itself
    // stop too. The positions come from the good image, before the patch is applied.
    ASSERT_NO_FATAL_FAILURE(expect_case(*image_, find_places(*image_), GetParam()));
}

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique within its table.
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
    // Opened while the image is still whole, so the chain and the size pass and only the read can
    // meet the missing bytes.
    ASSERT_TRUE(v->open_file(found, &f, &error)) << error;
    const places p = find_places(*image_);
    // The cut leaves 1000 bytes of the file, one full sector and 488 bytes of the next. This
    // counts on the file's first two clusters lying side by side, as they do on a freshly filled
    // volume.
    const std::size_t file_start = p.l.data + (p.big_cluster - 2) * p.l.cluster_bytes;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(file_start + 1000)), 0);

    std::string bytes(2000, '\0');
    // Ends exactly at the cut, so it still succeeds in full.
    EXPECT_EQ(v->read(f, 0, bytes.data(), 1000, &error), 1000);
    EXPECT_EQ(bytes.substr(0, 1000), sample_files()[7].bytes.substr(0, 1000));
    // A read that crosses the cut returns -1, not a short count of 1000, so a caller cannot
    // mistake the cut for the end of the file.
    EXPECT_EQ(v->read(f, 0, bytes.data(), 2000, &error), -1);
    EXPECT_EQ(error, "BIG.BIN: the image ends inside the file");
}

// The FAT32 volume with the fewest clusters of one sector (65525 and a
// few), 34 MB held sparse.
class hostile_fat32 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without the tools the pointer stays null. SetUp then skips each test before its body can
        // use the image, and deleting a null pointer in the teardown does nothing.
        if (!have_fat_tools()) {
            return;
        }
        image_ = new std::string;
        const std::string path = support::make_temp_dir("hostile32") + "/good.img";
        // 34000 blocks of 1024 bytes are 34816000 bytes, or 68000 sectors. With one sector per
        // cluster, sectors added to or taken from the volume change the cluster count by the same
        // number.
        tool({"mkfs.fat", "-C", "-F", "32", "-s", "1", path, "34000"});
        fill_image(path, sample_files());
        *image_ = support::read_file(path);
    }
    static void TearDownTestSuite()
    {
        delete image_;
        image_ = nullptr;
    }
    void SetUp() override
    {
        SKIP_WITHOUT_FAT_TOOLS();
    }

    static std::string* image_;
};

std::string* hostile_fat32::image_ = nullptr;

// The double word of a FAT32 parameter block at 20h (total sectors), 24h
// (sectors per FAT) or 2Ch (root cluster).
void put_dword(std::string* i, std::size_t at, unsigned value)
{
    // Low word first, as FAT fields are little-endian: 0FFFFFF0h is stored as FFF0h and then
    // 0FFFh.
    put_word(i, at, value & 0xFFFF);
    put_word(i, at + 2, value >> 16);
}

// The sectors before the clusters, given a FAT size.
unsigned clusters_start(const places& p, unsigned fat_sectors)
{
    // The first FAT's byte offset divided by the sector size is the number of reserved sectors;
    // the FATs follow. Adding a wanted cluster count to the result gives the total sectors to
    // write at 20h, as a cluster here is one sector and FAT32 has no separate root area.
    return static_cast<unsigned>(p.l.fat / p.l.sector_bytes + p.l.fat_count * fat_sectors);
}

// The same kind of rows as for the floppy, run by the same expect_case. In
// fat_in_use_past_the_fat_count, 83h sets bit 7 and FAT number 3; numbers count from 0, so the
// message calls it FAT 4. In unknown_version the low byte is the minor number, so 0001h reads as
// 0.1.
const hostile_case fat32_cases[] = {
    {"root_cluster_past_the_volume",
     [](std::string* i, const places&) { put_dword(i, 0x2C, 0x0FFFFFF0); },
     stage::mount,
     {},
     "root directory cluster 268435440 is outside the volume"},
    {"root_cluster_zero",
     [](std::string* i, const places&) { put_dword(i, 0x2C, 0); },
     stage::mount,
     {},
     "root directory cluster 0 is outside the volume"},
    {"root_directory_chain_loops",
     [](std::string* i, const places& p) { set_fat32(i, p.l, p.root_cluster, p.root_cluster); },
     stage::lookup,
     {"BIG.BIN"},
     "\\: cluster chain loops"},
    {"fat32_chain_loops",
     [](std::string* i, const places& p) { set_fat32(i, p.l, p.big_cluster + 100, p.big_cluster + 3); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster chain loops"},
    {"bad_cluster_mark_inside_a_chain",
     [](std::string* i, const places& p) { set_fat32(i, p.l, p.big_cluster + 2, 0x0FFFFFF7); },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 268435447 is outside the volume"},
    {"high_word_of_the_first_cluster_past_the_volume",
     [](std::string* i, const places& p) {
         // 10h in the high word and 0 in the low word make 100000h, which is 1048576. A reader
         // that took only the low word would see cluster 0 instead.
         put_word(i, p.big_record + 0x14, 0x0010);
         put_word(i, p.big_record + 0x1A, 0);
     },
     stage::open,
     {"BIG.BIN"},
     "BIG.BIN: cluster number 1048576 is outside the volume"},
    {"subdirectory_names_the_root_cluster",
     [](std::string* i, const places& p) {
         // Names the root by its real cluster number, where the floppy case uses 0. Both must be
         // recognised as a loop.
         put_word(i, p.deep_record + 0x1A, p.root_cluster & 0xFFFF);
         put_word(i, p.deep_record + 0x14, p.root_cluster >> 16);
     },
     stage::lookup,
     {"SUB", "DEEP", "NOTES.TXT"},
     "DEEP: directory loop"},
    {"size_of_a_fat16_volume",
     [](std::string* i, const places& p) {
         // The FATs keep their size and only the total changes, so exactly 60000 clusters remain.
         // That is below the 65525 where FAT32 begins.
         put_dword(i, 0x20, clusters_start(p, static_cast<unsigned>(p.l.fat_bytes / p.l.sector_bytes)) + 60000);
     },
     stage::mount,
     {},
     "a FAT32 parameter block, but 60000 clusters make a FAT16 volume"},
    {"fat16_parameter_block_with_a_fat32_count",
     [](std::string* i, const places& p) {
         const unsigned fat_sectors = static_cast<unsigned>(p.l.fat_bytes / p.l.sector_bytes);
         // 512 root entries of 32 bytes take 16384 bytes, the 32 sectors added to the total below.
         // Together with a FAT size at 16h they make the block read as one of FAT12 or FAT16.
         put_word(i, 0x11, 512);
         put_word(i, 0x16, fat_sectors);
         put_dword(i, 0x20, clusters_start(p, fat_sectors) + 32 + 65600);
     },
     stage::mount,
     {},
     "65600 clusters make a FAT32 volume, but the parameter block is not FAT32's"},
    {"fat_too_small_for_the_size",
     [](std::string* i, const places& p) {
         // 100 sectors hold 12800 entries of four bytes, far fewer than 65600 clusters need. The
         // total is worked out with the new FAT size, so that the cluster count comes out at
         // exactly 65600.
         put_dword(i, 0x24, 100);
         put_dword(i, 0x20, clusters_start(p, 100) + 65600);
     },
     stage::mount,
     {},
     "the FAT is too small for 65600 clusters"},
    {"more_sectors_than_the_image",
     [](std::string* i, const places&) { put_dword(i, 0x20, 69000); },
     stage::mount,
     {},
     "truncated image: the volume needs 35328000 bytes, the image ends at 34816000"},
    {"fat_size_zero",
     [](std::string* i, const places&) { put_dword(i, 0x24, 0); },
     stage::mount,
     {},
     "no FAT volume: FAT size 0"},
    {"unknown_version",
     [](std::string* i, const places&) { put_word(i, 0x2A, 0x0001); },
     stage::mount,
     {},
     "no FAT volume: FAT32 version 0.1 is not 0.0"},
    {"fat_in_use_past_the_fat_count",
     [](std::string* i, const places&) { put_word(i, 0x28, 0x0083); },
     stage::mount,
     {},
     "no FAT volume: FAT 4 in use, of 2"},
};

class hostile_fat32_cases : public hostile_fat32, public ::testing::WithParamInterface<hostile_case> {};

TEST_P(hostile_fat32_cases, end_with_their_error)
{
    ASSERT_NO_FATAL_FAILURE(expect_case(*image_, find_places(*image_), GetParam()));
}

INSTANTIATE_TEST_SUITE_P(patched, hostile_fat32_cases, ::testing::ValuesIn(fat32_cases),
                         [](const auto& hostile) { return std::string(hostile.param.name); });

// What a FAT32 entry keeps besides the next cluster is not part of it: the
// top four bits are ignored. A volume that keeps only one FAT up to date
// (flag bit 7, its number in bits 0-3) is read from that one.
TEST_F(hostile_fat32, top_bits_of_entries_and_fats_out_of_use_are_ignored)
{
    std::string bytes = *image_;
    const places p = find_places(bytes);
    // The entry still leads to the next cluster, but with all four top bits set. Taken as a whole
    // it would be a number far outside the volume.
    set_fat32(&bytes, p.l, p.big_cluster + 2, 0xF0000000u | (p.big_cluster + 3));
    // Bit 7 says that only one FAT is kept up to date, and the low bits name number 1, the second
    // one.
    put_word(&bytes, 0x28, 0x0081);
    // The first FAT, out of use, loses the file's chain.
    for (unsigned c = p.big_cluster; c < p.big_cluster + 10; ++c) {
        // Writes to the first FAT directly, four bytes per entry. Any reader that used this copy
        // would meet cluster 0 within BIG.BIN's chain and fail.
        put_word(&bytes, p.l.fat + c * 4, 0);
        put_word(&bytes, p.l.fat + c * 4 + 2, 0);
    }
    const std::string path = support::make_temp_dir("hostile32") + "/odd.img";
    ASSERT_NO_FATAL_FAILURE(write_sparse(path, bytes));
    std::string error;
    std::unique_ptr<volume> v = volume::open(path, 0, &error);
    ASSERT_NE(v, nullptr) << error;
    entry found{};
    ASSERT_TRUE(v->lookup({"BIG.BIN"}, &found, &error)) << error;
    host::fat_image::file f;
    ASSERT_TRUE(v->open_file(found, &f, &error)) << error;
    std::string read_back(found.size, '\0');
    // Reading all 70000 bytes walks the whole chain, past the patched entry and past the ten
    // entries cleared in the first FAT.
    EXPECT_EQ(v->read(f, 0, read_back.data(), read_back.size(), &error), 70000) << error;
    EXPECT_TRUE(read_back == sample_files()[7].bytes);
}

// The cluster count alone makes a volume FAT32: 65525 clusters is the
// fewest, and one fewer under a FAT32 parameter block is refused.
TEST_F(hostile_fat32, the_fewest_clusters_of_fat32_are_65525)
{
    const places p = find_places(*image_);
    const unsigned start = clusters_start(p, static_cast<unsigned>(p.l.fat_bytes / p.l.sector_bytes));
    for (unsigned clusters : {65525u, 65524u}) {
        SCOPED_TRACE(clusters);
        std::string bytes = *image_;
        // Only the total sector count changes. The FATs are then larger than needed and the image
        // longer than the volume, and the mount must accept both.
        put_dword(&bytes, 0x20, start + clusters);
        const std::string path = support::make_temp_dir("hostile32") + "/edge.img";
        ASSERT_NO_FATAL_FAILURE(write_sparse(path, bytes));
        std::string error;
        std::unique_ptr<volume> v = volume::open(path, 0, &error);
        if (clusters == 65524) {
            EXPECT_EQ(v, nullptr);
            EXPECT_EQ(error, path + ": a FAT32 parameter block, but 65524 clusters make a FAT16 volume");
            continue;
        }
        ASSERT_NE(v, nullptr) << error;
        EXPECT_EQ(v->fat_bits(), 32);
        // Confirms that the total written above gave exactly the count meant, so the test does
        // stand on the border.
        EXPECT_EQ(v->cluster_count(), 65525u);
        entry found{};
        host::fat_image::file f;
        ASSERT_TRUE(v->lookup({"SUB", "DEEP", "NOTES.TXT"}, &found, &error)) << error;
        EXPECT_TRUE(v->open_file(found, &f, &error)) << error;
    }
}

}  // namespace
