// The FAT image reader on volumes laid out byte by byte here, in shapes the
// host's FAT tools do not make on request: cluster counts at the FAT12/FAT16
// edge, chains that use the volume's last cluster or end in any end mark,
// directories holding deleted entries, an end mark with records behind it,
// a 05h first byte and a volume label, root directories that do not fill
// their last sector, and partition tables with more than one FAT partition.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "image_fixture.h"
#include "platform/host/image/fat_image.h"

namespace {

using host::fat_image::entry;
using host::fat_image::volume;
using image_test::pattern_bytes;
using image_test::put_word;

// What a volume is made of; fat_sectors 0: as few as the clusters need.
struct shape {
    unsigned sector_bytes = 512;
    unsigned cluster_sectors = 1;
    unsigned fat_count = 2;
    unsigned root_entries = 16;
    unsigned clusters = 100;
    unsigned fat_sectors = 0;
};

// A volume built sector by sector: one reserved sector with the parameter
// block, the FATs, the root directory's region rounded up to whole sectors,
// then the clusters.
class hand_made {
public:
    explicit hand_made(const shape& s) : s_(s)
    {
        fat16_ = s.clusters >= 4085;
        const unsigned entries = s.clusters + 2;
        const unsigned fat_bytes = fat16_ ? entries * 2 : (entries * 3 + 1) / 2;
        fat_sectors_ = s.fat_sectors != 0 ? s.fat_sectors : (fat_bytes + s.sector_bytes - 1) / s.sector_bytes;
        const unsigned root_sectors = (s.root_entries * 32 + s.sector_bytes - 1) / s.sector_bytes;
        fat_ = s.sector_bytes;
        root_ = fat_ + static_cast<std::size_t>(s.fat_count) * fat_sectors_ * s.sector_bytes;
        data_ = root_ + static_cast<std::size_t>(root_sectors) * s.sector_bytes;
        const unsigned total = 1 + s.fat_count * fat_sectors_ + root_sectors + s.clusters * s.cluster_sectors;
        bytes_.assign(static_cast<std::size_t>(total) * s.sector_bytes, '\0');
        put_word(&bytes_, 0x0B, s.sector_bytes);
        bytes_[0x0D] = static_cast<char>(s.cluster_sectors);
        put_word(&bytes_, 0x0E, 1);
        bytes_[0x10] = static_cast<char>(s.fat_count);
        put_word(&bytes_, 0x11, s.root_entries);
        if (total < 0x10000) {
            put_word(&bytes_, 0x13, total);
        } else {
            put_word(&bytes_, 0x20, total & 0xFFFF);
            put_word(&bytes_, 0x22, total >> 16);
        }
        bytes_[0x15] = static_cast<char>(0xF8);
        put_word(&bytes_, 0x16, fat_sectors_);
        bytes_[510] = 0x55;
        bytes_[511] = static_cast<char>(0xAA);
        set_fat(0, fat16_ ? 0xFFF8 : 0xFF8);
        set_fat(1, fat16_ ? 0xFFFF : 0xFFF);
    }

    // Sets a FAT entry in every copy.
    void set_fat(unsigned cluster, unsigned value)
    {
        for (unsigned copy = 0; copy < s_.fat_count; ++copy) {
            const std::size_t fat = fat_ + static_cast<std::size_t>(copy) * fat_sectors_ * s_.sector_bytes;
            if (fat16_) {
                put_word(&bytes_, fat + cluster * 2, value);
                continue;
            }
            const std::size_t at = fat + cluster + cluster / 2;
            unsigned pair = image_test::word(bytes_, at);
            pair = (cluster & 1) != 0 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
            put_word(&bytes_, at, pair);
        }
    }
    // Writes record number `slot` of the root directory: an 11-byte name
    // as stored ("KEEP    TXT").
    void root_record(unsigned slot, const std::string& name11, unsigned attributes, unsigned first_cluster,
                     std::size_t size)
    {
        const std::size_t at = root_ + static_cast<std::size_t>(slot) * 32;
        ASSERT_EQ(name11.size(), 11u);
        bytes_.replace(at, 11, name11);
        bytes_[at + 11] = static_cast<char>(attributes);
        put_word(&bytes_, at + 0x16, 0x6000);  // 12:00:00
        put_word(&bytes_, at + 0x18, 0x1A21);  // 1993-01-01
        put_word(&bytes_, at + 0x1A, first_cluster);
        put_word(&bytes_, at + 0x1C, size & 0xFFFF);
        put_word(&bytes_, at + 0x1E, size >> 16);
    }
    // A file in the root whose bytes fill the clusters given, in order, the
    // last one ended by end_mark (0: the FFFh or FFFFh usual).
    void root_file(unsigned slot, const std::string& name11, const std::vector<unsigned>& chain,
                   const std::string& content, unsigned end_mark = 0)
    {
        root_record(slot, name11, 0x20, chain.front(), content.size());
        const std::size_t cluster_bytes = static_cast<std::size_t>(s_.sector_bytes) * s_.cluster_sectors;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const unsigned next = i + 1 < chain.size() ? chain[i + 1]
                                  : end_mark != 0      ? end_mark
                                  : fat16_             ? 0xFFFF
                                                       : 0xFFF;
            set_fat(chain[i], next);
            const std::size_t from = i * cluster_bytes;
            if (from < content.size()) {
                bytes_.replace(data_ + (chain[i] - 2) * cluster_bytes, std::min(cluster_bytes, content.size() - from),
                               content, from, cluster_bytes);
            }
        }
    }
    const std::string& bytes() const
    {
        return bytes_;
    }
    std::size_t cluster_bytes() const
    {
        return static_cast<std::size_t>(s_.sector_bytes) * s_.cluster_sectors;
    }

private:
    shape s_;
    bool fat16_ = false;
    unsigned fat_sectors_ = 0;
    std::size_t fat_ = 0, root_ = 0, data_ = 0;
    std::string bytes_;
};

std::string saved(const std::string& bytes)
{
    const std::string path = support::make_temp_dir("hand-made") + "/volume.img";
    support::write_file(path, bytes);
    return path;
}

std::unique_ptr<volume> opened(const std::string& bytes, int partition = 0)
{
    std::string error;
    std::unique_ptr<volume> v = volume::open(saved(bytes), partition, &error);
    EXPECT_NE(v, nullptr) << error;
    return v;
}

// The whole file at that root name, read in one go; "" with a failure
// noted when it cannot be.
std::string read_root_file(const volume& v, const std::string& name)
{
    entry found{};
    host::fat_image::file f;
    std::string error;
    if (!v.lookup({name}, &found, &error) || !v.open_file(found, &f, &error)) {
        ADD_FAILURE() << name << ": " << error;
        return "";
    }
    std::string bytes(found.size, '\0');
    const long long got = v.read(f, 0, bytes.data(), bytes.size(), &error);
    EXPECT_EQ(got, static_cast<long long>(bytes.size())) << error;
    return bytes;
}

std::set<std::string> root_names(const volume& v)
{
    entry root{};
    root.is_directory = true;
    std::vector<entry> listed;
    std::string error;
    EXPECT_TRUE(v.list(root, &listed, &error)) << error;
    std::set<std::string> names;
    for (const entry& e : listed) {
        names.insert(e.name);
    }
    return names;
}

// DOS tells FAT12 from FAT16 by the cluster count alone: fewer than 4085 is
// FAT12. A file whose chain ends in the volume's last cluster reads, in
// either.
TEST(hand_made_volumes, cluster_count_decides_the_fat_and_the_last_cluster_is_inside)
{
    struct count_case {
        unsigned clusters;
        bool fat16;
    };
    const count_case cases[] = {{100, false}, {4084, false}, {4085, true}, {4200, true}};
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.clusters);
        shape s;
        s.clusters = c.clusters;
        hand_made image(s);
        const unsigned last = c.clusters + 1;
        const std::string content = pattern_bytes(2 * image.cluster_bytes() + 5, c.clusters);
        image.root_file(0, "EDGE    BIN", {last - 3, last - 1, last}, content);
        std::unique_ptr<volume> v = opened(image.bytes());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->is_fat16(), c.fat16);
        EXPECT_EQ(v->cluster_count(), c.clusters);
        EXPECT_TRUE(read_root_file(*v, "EDGE.BIN") == content);
    }
}

// Every value from FF8h (FFF8h) up ends a chain, not only the highest.
TEST(hand_made_volumes, every_end_mark_ends_a_chain)
{
    struct mark_case {
        unsigned clusters;
        unsigned mark;
    };
    const mark_case cases[] = {
        {100, 0xFF8}, {100, 0xFFC}, {100, 0xFFE}, {100, 0xFFF}, {4085, 0xFFF8}, {4085, 0xFFFD}, {4085, 0xFFFF},
    };
    for (const mark_case& c : cases) {
        SCOPED_TRACE(c.mark);
        shape s;
        s.clusters = c.clusters;
        hand_made image(s);
        const std::string content = pattern_bytes(image.cluster_bytes() + 100, c.mark);
        image.root_file(0, "ENDS    BIN", {5, 9}, content, c.mark);
        std::unique_ptr<volume> v = opened(image.bytes());
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(read_root_file(*v, "ENDS.BIN") == content);
    }
}

// A directory lists its files and nothing else: no deleted entry, no volume
// label, no long-name piece, nothing behind the 00h end mark; a stored first
// byte 05h is the character E5h.
TEST(hand_made_volumes, directory_lists_only_its_files)
{
    shape s;
    hand_made image(s);
    image.root_record(0, "QUINTREL   ", 0x08, 0, 0);  // the volume label
    image.root_file(1, "KEEP    TXT", {2}, "kept\r\n");
    image.root_record(2,
                      "\xE5"
                      "ONE    TXT",
                      0x20, 3, 10);  // deleted
    image.root_record(3, std::string("\x41\x6F\x00\x6C\x00\x64\x00\x00\x00\xFF\xFF", 11), 0x0F, 0,
                      0);  // a long-name piece
    image.root_file(4,
                    "\x05"
                    "LIVE   TXT",
                    {4}, "e5 first\r\n");
    image.root_record(5,
                      "\xE5"
                      "DIR       ",
                      0x10, 5, 0);  // a deleted directory
    image.root_file(6, "LAST    TXT", {6}, "last\r\n");
    image.root_record(7, std::string(11, '\0'), 0, 0, 0);  // the end mark
    image.root_record(8, "AFTER   TXT", 0x20, 7, 4);       // left from before: not a file
    std::unique_ptr<volume> v = opened(image.bytes());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(root_names(*v), (std::set<std::string>{"KEEP.TXT", "\xE5LIVE.TXT", "LAST.TXT"}));
    EXPECT_EQ(read_root_file(*v, "\xE5LIVE.TXT"), "e5 first\r\n");
    for (const char* missing : {"QUINTREL", "AFTER.TXT",
                                "\xE5"
                                "ONE.TXT",
                                "\xE5"
                                "DIR",
                                "\x05LIVE.TXT"}) {
        entry found{};
        std::string error;
        EXPECT_FALSE(v->lookup({missing}, &found, &error)) << missing;
        EXPECT_EQ(error, std::string(missing) + ": not found");
    }
}

// The root directory's region is whole sectors: where its entries end inside
// a sector, the clusters still start at the next sector.
TEST(hand_made_volumes, root_directory_ending_inside_a_sector_keeps_the_files_in_place)
{
    struct root_case {
        unsigned sector_bytes;
        unsigned root_entries;
    };
    const root_case cases[] = {{512, 16}, {512, 20}, {512, 31}, {512, 33}, {1024, 48}, {2048, 100}};
    for (const root_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sector_bytes) + " " + std::to_string(c.root_entries));
        shape s;
        s.sector_bytes = c.sector_bytes;
        s.root_entries = c.root_entries;
        hand_made image(s);
        const std::string content = pattern_bytes(c.sector_bytes * 2 + 3, c.root_entries);
        // The file in the last record, behind deleted ones.
        for (unsigned slot = 0; slot + 1 < c.root_entries; ++slot) {
            image.root_record(slot,
                              "\xE5"
                              "OLD    TXT",
                              0x20, 0, 0);
        }
        image.root_file(c.root_entries - 1, "PLACED  BIN", {2, 3, 4}, content);
        std::unique_ptr<volume> v = opened(image.bytes());
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(read_root_file(*v, "PLACED.BIN") == content);
    }
}

// A disk of 512-byte sectors whose partition table holds the volumes given
// (type, volume bytes; 0 bytes: an entry of that type and 2048 sectors with
// nothing in it), one after another from sector 1.
std::string partitioned(const std::vector<std::pair<unsigned, std::string>>& parts, unsigned extra_sectors = 0)
{
    std::string disk(512, '\0');
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& volume_bytes = parts[i].second;
        const std::size_t sectors = volume_bytes.empty() ? 2048 : volume_bytes.size() / 512 + extra_sectors;
        const std::size_t slot = 0x1BE + 16 * i;
        disk[slot + 4] = static_cast<char>(parts[i].first);
        put_word(&disk, slot + 8, static_cast<unsigned>(disk.size() / 512));
        put_word(&disk, slot + 12, static_cast<unsigned>(sectors));
        disk += volume_bytes.empty() ? std::string(2048 * 512, '\0') : volume_bytes;
    }
    return disk;
}

std::string volume_with_file(const std::string& name11, const std::string& content)
{
    hand_made image{shape{}};
    image.root_file(0, name11, {2}, content);
    return image.bytes();
}

// Without a partition number the first FAT partition of the table is taken,
// whatever follows it; a number takes that entry.
TEST(hand_made_disks, first_fat_partition_is_the_default)
{
    const std::string one = volume_with_file("ONE     TXT", "first\r\n");
    const std::string two = volume_with_file("TWO     TXT", "second\r\n");
    const std::string three = volume_with_file("THREE   TXT", "third\r\n");
    struct table_case {
        const char* name;
        std::vector<std::pair<unsigned, std::string>> parts;
        std::set<std::string> by_default;
    };
    const table_case cases[] = {
        {"two_fat16", {{0x06, one}, {0x06, two}}, {"ONE.TXT"}},
        {"three_kinds", {{0x04, one}, {0x0E, two}, {0x01, three}}, {"ONE.TXT"}},
        {"foreign_first", {{0x83, ""}, {0x06, two}, {0x04, three}}, {"TWO.TXT"}},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disk = partitioned(c.parts);
        std::unique_ptr<volume> v = opened(disk);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(root_names(*v), c.by_default);
        std::unique_ptr<volume> second = opened(disk, 2);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(root_names(*second), std::set<std::string>{"TWO.TXT"});
    }
}

// A partition the table says runs past the end of the image is refused,
// even when the volume inside it would fit.
TEST(hand_made_disks, partition_past_the_image_end_is_refused)
{
    const std::string one = volume_with_file("ONE     TXT", "first\r\n");
    EXPECT_NE(opened(partitioned({{0x06, one}}, 0)), nullptr);
    for (int partition : {0, 1}) {
        SCOPED_TRACE(partition);
        const std::string path = saved(partitioned({{0x06, one}}, 1));
        std::string error;
        EXPECT_EQ(volume::open(path, partition, &error), nullptr);
        EXPECT_EQ(error, path + ": partition 1 lies outside the image");
    }
}

}  // namespace
