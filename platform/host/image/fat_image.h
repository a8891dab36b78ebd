// A read-only reader of FAT12, FAT16 and FAT32 disk images: a raw volume
// with a BIOS parameter block, a partitioned hard-disk image (its first FAT
// partition, or the one asked for), or an early floppy without a parameter
// block, known by its size and the media byte that starts its FAT. A fixed
// VHD image is the raw disk in front of its 512-byte footer; other disk
// containers are refused with the way to convert them.
//
// An image is outside input. Every field is checked before it is used, every
// cluster chain is checked against the volume and the file's size when the
// file is opened, and no read leaves the volume: a damaged image gives a
// one-line error for the mount or for the one file, never a hang or a read
// elsewhere. The image is read through its descriptor with pread; a FAT12 or
// FAT16 volume keeps its first FAT in memory (at most 128 KiB), a FAT32
// volume keeps the last pieces of its FAT it read (at most 512 KiB).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host::fat_image {

// One directory entry as the volume stores it.
struct entry {
    std::string name;  // "NAME.EXT" or "NAME", as stored (DOS stores upper case)
    bool is_directory;
    bool read_only;               // attribute bit 0
    std::uint32_t size;           // bytes; 0 for a directory
    std::uint16_t time;           // DOS time word: hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t date;           // DOS date word: (year - 1980) << 9 | month << 5 | day
    std::uint32_t first_cluster;  // 0: none (an empty file, or the root directory)
};

// A file whose cluster chain was checked: the clusters in order.
struct file {
    entry info;
    std::vector<std::uint32_t> clusters;
};

class volume {
public:
    ~volume();
    volume(const volume&) = delete;
    volume& operator=(const volume&) = delete;

    // Opens the image at path. partition 0 takes a raw volume, else the first
    // FAT partition (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh) of the disk's
    // partition table; 1 to 4 takes that entry of the table. nullptr with a
    // one-line reason in *error.
    static std::unique_ptr<volume> open(const std::string& path, int partition, std::string* error);
    // The same over an image already open as fd (a regular file), which the
    // volume then owns and closes, also on a failure. whole_fat keeps a
    // FAT32 volume's FAT in memory too, as a writer needs it.
    static std::unique_ptr<volume> open(int fd, const std::string& path, int partition, bool whole_fat,
                                        std::string* error);

    // 12, 16 or 32: the FAT's kind, decided by the cluster count alone.
    int fat_bits() const
    {
        return fat_bits_;
    }
    bool is_fat16() const
    {
        return fat_bits_ == 16;
    }
    std::uint32_t cluster_count() const
    {
        return cluster_count_;
    }
    std::uint32_t cluster_bytes() const
    {
        return cluster_bytes_;
    }

    // The entry that a path of names (from the root, each an 8.3 name; upper
    // and lower case are the same) stands for. An empty path is the root
    // directory. false with *error "not found" when a name is missing, or
    // with the damage found on the way.
    bool lookup(const std::vector<std::string>& names, entry* out, std::string* error) const;
    // The entries of a directory (the root, or one lookup found), without
    // ".", "..", deleted entries, the volume label and the pieces of long
    // names: a file is known by its 8.3 name, as DOS knows it.
    bool list(const entry& directory, std::vector<entry>* out, std::string* error) const;
    // Checks a file's cluster chain and keeps it for reading.
    bool open_file(const entry& info, file* out, std::string* error) const;
    // Copies up to count bytes of the file from offset: the count copied, 0
    // at or after the end, -1 with *error when the image cannot be read.
    long long read(const file& source, std::uint64_t offset, void* bytes, std::size_t count, std::string* error) const;

private:
    // The writer (fat_writer.h) changes the FAT held here as it commits, so
    // that every later check reads the volume as it now is.
    friend class writer;
    volume() = default;
    bool load(const std::string& path, int partition, std::string* error);
    bool load_fd(const std::string& path, int partition, bool whole_fat, std::string* error);
    bool read_at(std::uint64_t offset, void* bytes, std::size_t count) const;
    // The FAT's entry for a cluster inside the volume: the next cluster, an
    // end mark (from end_mark() on), or fat_unreadable.
    std::uint32_t fat_entry(std::uint32_t cluster) const;
    std::uint32_t end_mark() const;
    // The clusters of the chain from first, at most limit of them: false with
    // the fault (too_long when the chain has more) in *fault.
    bool chain(std::uint32_t first, std::uint64_t limit, const char* too_long, std::vector<std::uint32_t>* out,
               std::string* fault) const;
    bool directory_bytes(const entry& directory, std::vector<std::uint8_t>* out, std::string* error) const;
    std::uint64_t cluster_offset(std::uint32_t cluster) const;

    int fd_ = -1;
    std::uint64_t image_size_ = 0;
    std::uint64_t volume_offset_ = 0;  // bytes before the volume's boot sector
    std::uint32_t cluster_bytes_ = 0;
    std::uint64_t root_offset_ = 0;  // from the start of the image
    std::uint32_t root_entries_ = 0;
    std::uint64_t data_offset_ = 0;  // cluster 2, from the start of the image
    std::uint32_t cluster_count_ = 0;
    int fat_bits_ = 12;
    std::uint32_t root_cluster_ = 0;  // FAT32: the root directory's first cluster
    // FAT12/FAT16 (and FAT32 held whole): the FAT in use, entries 0 to
    // cluster_count + 1, and a byte of room after them.
    std::vector<std::uint8_t> fat_;
    // The FATs as they lie: sector size, how many, where the first starts,
    // the bytes of each, and the FSInfo sector of a FAT32 volume (0: none).
    std::uint32_t sector_bytes_ = 0;
    std::uint32_t fat_count_ = 0;
    std::uint64_t fats_offset_ = 0;
    std::uint64_t fat_stride_ = 0;
    std::uint64_t fsinfo_offset_ = 0;
    // Where the FAT in use starts in the image, its bytes in use, and (FAT32)
    // the pieces of it read last (a cache: the reads change no result).
    std::uint64_t fat_offset_ = 0;
    std::uint64_t fat_bytes_ = 0;
    mutable std::vector<std::uint8_t> fat_pieces_;
    mutable std::vector<std::uint64_t> fat_piece_held_;  // piece number + 1 in each slot, 0: none
};

// A 32-byte directory record as an entry (its name as stored, the high word
// of its first cluster taken on FAT32 only), and the record's attribute
// bits that the reader and the writer look at.
entry record_entry(const std::uint8_t* record, int fat_bits);
constexpr std::size_t directory_record = 32;
constexpr std::uint8_t attribute_read_only = 0x01;
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_directory = 0x10;
constexpr std::uint8_t attribute_archive = 0x20;
constexpr std::uint8_t attribute_long_name = 0x0F;

// A FAT entry that could not be read from the image.
constexpr std::uint32_t fat_unreadable = 0xFFFFFFFF;

// The reader's limits on a directory: DOS keeps at most 65536 entries in one,
// and a path of 63 characters has at most 32 names.
constexpr std::uint32_t max_directory_entries = 65536;
constexpr std::size_t max_depth = 32;

}  // namespace host::fat_image
