// FAT12, FAT16 and FAT32 images, read only. The boot sector's parameter
// block (or a floppy's size and media byte) gives the volume's layout:
// reserved sectors, the FATs, the root directory's fixed region (none on
// FAT32, whose root is a cluster chain like any directory), then the
// clusters from number 2 on. Little-endian throughout, but for the VHD
// footer.
#include "platform/host/image/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/image/fat_bytes.h"

namespace host::fat_image {

namespace {

constexpr std::size_t sector_size_min = 512;
constexpr std::uint32_t fat12_max_clusters = 4084;   // DOS: fewer than 4085 clusters is FAT12
constexpr std::uint32_t fat16_max_clusters = 65524;  // 65525 and more is FAT32
// A FAT32 entry keeps 28 bits; 0FFFFFF7h marks a bad cluster, so clusters
// are numbered 2 to 0FFFFFF6h.
constexpr std::uint32_t fat32_max_clusters = 0x0FFFFFF5;
constexpr std::uint32_t fat32_entry_bits = 0x0FFFFFFF;
// The pieces of a FAT32 FAT kept from the image: 16 of 32 KiB.
constexpr std::size_t fat_piece_bytes = 32768;
constexpr std::size_t fat_pieces_kept = 16;

std::uint32_t big_endian_dword(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool power_of_two(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// The layout a parameter block describes, before it is checked against the
// image.
struct geometry {
    std::uint32_t sector_bytes;
    std::uint32_t cluster_sectors;
    std::uint32_t reserved_sectors;
    std::uint32_t fat_count;
    std::uint32_t root_entries;
    std::uint32_t total_sectors;
    std::uint32_t fat_sectors;
    bool fat32_block;            // the parameter block of a FAT32 volume
    std::uint32_t root_cluster;  // FAT32 only
    std::uint32_t fat_in_use;    // FAT32 only: 0 (all kept alike) or the one in use
};

// The BIOS parameter block at offset 0Bh of a boot sector: bytes per sector
// (word), sectors per cluster (byte), reserved sectors (word), FAT count
// (byte), root entries (word), total sectors (word; 0: the double word at
// 20h), media byte, sectors per FAT (word). A FAT32 volume has neither root
// entries nor a word of sectors per FAT; its block goes on at 24h: sectors
// per FAT (double word), flags (word: bit 7 set when only the FAT numbered
// in bits 0-3 is kept up to date), version (word, 0), root cluster (double
// word). The FSInfo sector's free count is a hint for writers and is not
// read. false with the first field that no FAT volume can have.
bool parse_parameter_block(const std::uint8_t* boot, geometry* g, std::string* why)
{
    g->sector_bytes = word_at(boot + 0x0B);
    g->cluster_sectors = boot[0x0D];
    g->reserved_sectors = word_at(boot + 0x0E);
    g->fat_count = boot[0x10];
    g->root_entries = word_at(boot + 0x11);
    g->total_sectors = word_at(boot + 0x13) != 0 ? word_at(boot + 0x13) : dword_at(boot + 0x20);
    g->fat_sectors = word_at(boot + 0x16);
    g->fat32_block = g->root_entries == 0 && g->fat_sectors == 0;
    g->root_cluster = 0;
    g->fat_in_use = 0;
    if (g->fat32_block) {
        g->fat_sectors = dword_at(boot + 0x24);
        g->root_cluster = dword_at(boot + 0x2C);
        const std::uint16_t flags = word_at(boot + 0x28);
        g->fat_in_use = (flags & 0x80) != 0 ? flags & 0x0Fu : 0;
    }
    const std::uint8_t media = boot[0x15];
    if (g->sector_bytes < 512 || g->sector_bytes > 4096 || !power_of_two(g->sector_bytes)) {
        *why = "bytes per sector " + std::to_string(g->sector_bytes) + " is not a power of two from 512 to 4096";
    } else if (!power_of_two(g->cluster_sectors)) {
        *why = "sectors per cluster " + std::to_string(g->cluster_sectors) + " is not a power of two";
    } else if (g->reserved_sectors == 0) {
        *why = "no reserved sectors";
    } else if (g->fat_count < 1 || g->fat_count > 2) {
        *why = "FAT count " + std::to_string(g->fat_count) + " is not 1 or 2";
    } else if (media != 0xF0 && media < 0xF8) {
        *why = "media byte is not F0h or F8h to FFh";
    } else if (g->fat32_block && g->fat_sectors == 0) {
        *why = "FAT size 0";
    } else if (g->fat_sectors == 0) {
        *why = "FAT size 0 (not a FAT12 or FAT16 volume)";
    } else if (g->root_entries == 0 && !g->fat32_block) {
        *why = "no root directory entries (not a FAT12 or FAT16 volume)";
    } else if (g->fat32_block && word_at(boot + 0x2A) != 0) {
        *why = "FAT32 version " + std::to_string(boot[0x2B]) + "." + std::to_string(boot[0x2A]) + " is not 0.0";
    } else if (g->fat_in_use >= g->fat_count) {
        *why = "FAT " + std::to_string(g->fat_in_use + 1) + " in use, of " + std::to_string(g->fat_count);
    } else if (g->total_sectors == 0) {
        *why = "total sectors 0";
    } else {
        return true;
    }
    return false;
}

// Floppies of DOS 1: no parameter block; the size of the image and the media
// byte at the start of the FAT (sector 1) say which of the four it is.
struct floppy_kind {
    std::uint64_t image_bytes;
    std::uint8_t media;
    geometry layout;
};
constexpr floppy_kind early_floppies[] = {
    {163840, 0xFE, {512, 1, 1, 2, 64, 320, 1, false, 0, 0}},   // 160 KB: one side, 8 sectors a track
    {184320, 0xFC, {512, 1, 1, 2, 64, 360, 2, false, 0, 0}},   // 180 KB: one side, 9 sectors a track
    {327680, 0xFF, {512, 2, 1, 2, 112, 640, 1, false, 0, 0}},  // 320 KB: two sides, 8 sectors a track
    {368640, 0xFD, {512, 2, 1, 2, 112, 720, 2, false, 0, 0}},  // 360 KB: two sides, 9 sectors a track
};

const floppy_kind* early_floppy(std::uint64_t image_bytes, const std::uint8_t* fat_start)
{
    for (const floppy_kind& kind : early_floppies) {
        if (kind.image_bytes == image_bytes && fat_start[0] == kind.media && fat_start[1] == 0xFF &&
            fat_start[2] == 0xFF) {
            return &kind;
        }
    }
    return nullptr;
}

// FAT12 (01h), FAT16 below 32 MB (04h), FAT16 (06h), FAT32 (0Bh), FAT32
// and FAT16 addressed by LBA (0Ch, 0Eh). The volume's own cluster count
// decides its FAT, whatever the type says.
bool is_fat_partition_type(std::uint8_t type)
{
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

// A master boot record: the 55h AAh signature and four 16-byte entries at
// 1BEh (status 00h or 80h, type at +4, first sector at +8, sector count at
// +12).
bool is_partition_table(const std::uint8_t* sector)
{
    if (sector[510] != 0x55 || sector[511] != 0xAA) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t status = sector[0x1BE + 16 * i];
        if (status != 0x00 && status != 0x80) {
            return false;
        }
    }
    return true;
}

// A directory record: name (8 bytes, space padded; 00h ends the directory,
// E5h marks a deleted entry, 05h stands for a first byte E5h), extension (3),
// attributes, time at 16h, date at 18h, first cluster at 1Ah, size at 1Ch.
std::string record_name(const std::uint8_t* record)
{
    std::string base(reinterpret_cast<const char*>(record), 8);
    std::string extension(reinterpret_cast<const char*>(record + 8), 3);
    if (static_cast<std::uint8_t>(base[0]) == 0x05) {
        base[0] = static_cast<char>(0xE5);
    }
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// Disk containers that are not a raw disk, known by their first bytes: what
// the image is, or "" for none of them. A dynamic or differencing VHD starts
// with a copy of its footer.
std::string vhd_kind(const std::uint8_t* footer)
{
    const std::uint32_t type = big_endian_dword(footer + 60);
    return type == 3   ? "a dynamic VHD image"
           : type == 4 ? "a differencing VHD image"
                       : "a VHD image of disk type " + std::to_string(type);
}

std::string container_at_start(const std::uint8_t* head)
{
    const auto starts = [head](const char* magic, std::size_t length) { return std::memcmp(head, magic, length) == 0; };
    if (starts("QFI\xFB", 4)) {
        return big_endian_dword(head + 4) == 1 ? "a qcow image" : "a qcow2 image";
    }
    if (starts("KDMV", 4) || starts("COWD", 4)) {
        return "a VMDK image";
    }
    if (starts("# Disk DescriptorFile", 21)) {
        return "a VMDK descriptor";
    }
    if (starts("vhdxfile", 8)) {
        return "a VHDX image";
    }
    if (starts("QED\0", 4)) {
        return "a QED image";
    }
    if (starts("WithoutFreeSpace", 16) || starts("WithouFreSpacExt", 16)) {
        return "a Parallels image";
    }
    if (starts("conectix", 8)) {
        return vhd_kind(head);
    }
    if (dword_at(head + 0x40) == 0xBEDA107F) {
        return "a VDI image";
    }
    return "";
}

// A VHD footer's checksum (big-endian at 64): the ones' complement of the
// sum of its other bytes.
bool vhd_checksum_right(const std::uint8_t* footer)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < sector_size_min; ++i) {
        sum += i >= 64 && i < 68 ? 0 : footer[i];
    }
    return ~sum == big_endian_dword(footer + 64);
}

// A word of the shell: quoted unless it is made of characters the shell
// takes as they are.
std::string shell_word(const std::string& text)
{
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789._-+/=:,@%") == std::string::npos;
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// How to turn the container at path into a raw disk image beside it.
std::string conversion(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    const std::string raw = stem + ".img" == path ? stem + "-raw.img" : stem + ".img";
    return "convert it to a raw disk image with: qemu-img convert -O raw " + shell_word(path) + " " + shell_word(raw);
}

}  // namespace

entry record_entry(const std::uint8_t* record, int fat_bits)
{
    const std::uint8_t attributes = record[11];
    entry found{};
    found.name = record_name(record);
    found.is_directory = (attributes & attribute_directory) != 0;
    found.read_only = (attributes & attribute_read_only) != 0;
    found.time = word_at(record + 0x16);
    found.date = word_at(record + 0x18);
    // FAT32 keeps the high word of the first cluster at 14h.
    found.first_cluster = static_cast<std::uint32_t>(word_at(record + 0x1A)) |
                          (fat_bits == 32 ? static_cast<std::uint32_t>(word_at(record + 0x14)) << 16 : 0);
    found.size = found.is_directory ? 0 : dword_at(record + 0x1C);
    return found;
}

volume::~volume()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::unique_ptr<volume> volume::open(const std::string& path, int partition, std::string* error)
{
    std::unique_ptr<volume> result(new volume());
    std::string why;
    if (!result->load(path, partition, &why)) {
        *error = path + ": " + why;
        return nullptr;
    }
    return result;
}

std::unique_ptr<volume> volume::open(int fd, const std::string& path, int partition, bool whole_fat, std::string* error)
{
    std::unique_ptr<volume> result(new volume());
    result->fd_ = fd;
    std::string why;
    if (!result->load_fd(path, partition, whole_fat, &why)) {
        *error = path + ": " + why;
        return nullptr;
    }
    return result;
}

bool volume::read_at(std::uint64_t offset, void* bytes, std::size_t count) const
{
    auto* out = static_cast<std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

bool volume::load(const std::string& path, int partition, std::string* why)
{
    // Non-blocking, so that a named pipe given as the image cannot make the
    // open wait; only a regular file is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *why = std::strerror(errno);
        return false;
    }
    return load_fd(path, partition, false, why);
}

bool volume::load_fd(const std::string& path, int partition, bool whole_fat, std::string* why)
{
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        *why = "not a regular file";
        return false;
    }
    image_size_ = static_cast<std::uint64_t>(status.st_size);
    std::uint8_t boot[sector_size_min];
    if (image_size_ < sector_size_min || !read_at(0, boot, sizeof boot)) {
        *why = "shorter than one sector";
        return false;
    }
    // Containers: a fixed VHD is the raw disk in front of its footer; any
    // other kind is refused with the way to convert it.
    std::string container = container_at_start(boot);
    std::uint8_t tail[sector_size_min];
    if (container.empty() && image_size_ >= 2 * sector_size_min &&
        read_at(image_size_ - sector_size_min, tail, sizeof tail)) {
        if (std::memcmp(tail, "conectix", 8) == 0) {
            if (!vhd_checksum_right(tail)) {
                *why = "ends in a VHD footer whose checksum is wrong";
                return false;
            }
            if (big_endian_dword(tail + 60) == 2) {
                image_size_ -= sector_size_min;
            } else {
                container = vhd_kind(tail);
            }
        } else if (std::memcmp(tail, "koly", 4) == 0) {
            container = "a DMG image";
        }
    }
    if (!container.empty()) {
        *why = container + ", not a raw disk image; " + conversion(path);
        return false;
    }

    geometry g{};
    std::uint64_t volume_limit = image_size_;  // the volume must end by here
    std::string block_fault;
    if (partition < 0 || partition > 4) {
        *why = "partition " + std::to_string(partition) + " is not 1 to 4";
        return false;
    }
    const bool raw = partition == 0 && parse_parameter_block(boot, &g, &block_fault);
    // The partition table's entry to use: the one asked for, else the first
    // FAT one; -1 for none (or no table).
    int chosen = -1;
    if (!raw && is_partition_table(boot)) {
        for (int i = 3; i >= 0; --i) {
            const std::uint8_t type = boot[0x1BE + 16 * i + 4];
            if (partition == 0 ? is_fat_partition_type(type) : i == partition - 1) {
                chosen = i;
            }
        }
    }
    if (chosen >= 0) {
        const std::uint8_t* slot = boot + 0x1BE + 16 * chosen;
        const std::string which = "partition " + std::to_string(chosen + 1);
        if (!is_fat_partition_type(slot[4])) {
            static const char digits[] = "0123456789ABCDEF";
            *why = which + " (type " + digits[slot[4] >> 4] + digits[slot[4] & 0x0F] + "h) is not a FAT partition";
            return false;
        }
        const std::uint64_t first = static_cast<std::uint64_t>(dword_at(slot + 8)) * sector_size_min;
        const std::uint64_t length = static_cast<std::uint64_t>(dword_at(slot + 12)) * sector_size_min;
        if (first == 0 || length == 0 || first + length > image_size_) {
            *why = which + " lies outside the image";
            return false;
        }
        volume_offset_ = first;
        volume_limit = first + length;
        if (!read_at(first, boot, sizeof boot) || !parse_parameter_block(boot, &g, &block_fault)) {
            *why = which + ": " + block_fault;
            return false;
        }
    } else if (partition != 0) {
        *why = "no partition table";
        return false;
    } else if (!raw) {
        std::uint8_t fat_start[3];
        const floppy_kind* kind = nullptr;
        if (image_size_ >= 2 * sector_size_min && read_at(sector_size_min, fat_start, sizeof fat_start)) {
            kind = early_floppy(image_size_, fat_start);
        }
        if (kind == nullptr) {
            *why = "no FAT volume: " + block_fault;
            return false;
        }
        g = kind->layout;
    }

    // The areas in sectors from the boot sector: reserved, FATs, root, data.
    const std::uint64_t sector = g.sector_bytes;
    const std::uint64_t fat_start = g.reserved_sectors;
    const std::uint64_t root_start = fat_start + static_cast<std::uint64_t>(g.fat_count) * g.fat_sectors;
    const std::uint64_t root_sectors =
        (static_cast<std::uint64_t>(g.root_entries) * directory_record + sector - 1) / sector;
    const std::uint64_t data_start = root_start + root_sectors;
    if (data_start >= g.total_sectors) {
        *why = "the FATs and root directory fill the whole volume";
        return false;
    }
    if (volume_offset_ + g.total_sectors * sector > volume_limit) {
        *why = "truncated image: the volume needs " + std::to_string(volume_offset_ + g.total_sectors * sector) +
               " bytes, the image ends at " + std::to_string(volume_limit);
        return false;
    }
    const std::uint64_t clusters = (g.total_sectors - data_start) / g.cluster_sectors;
    if (clusters == 0) {
        *why = "no clusters";
        return false;
    }
    // The cluster count alone decides the FAT's kind; the parameter block
    // must be the one of that kind.
    fat_bits_ = clusters <= fat12_max_clusters ? 12 : clusters <= fat16_max_clusters ? 16 : 32;
    if (fat_bits_ == 32 && !g.fat32_block) {
        *why = std::to_string(clusters) + " clusters make a FAT32 volume, but the parameter block is not FAT32's";
        return false;
    }
    if (fat_bits_ != 32 && g.fat32_block) {
        *why = "a FAT32 parameter block, but " + std::to_string(clusters) + " clusters make a FAT" +
               std::to_string(fat_bits_) + " volume";
        return false;
    }
    if (clusters > fat32_max_clusters) {
        *why = std::to_string(clusters) + " clusters, more than a FAT32 volume can number";
        return false;
    }
    cluster_count_ = static_cast<std::uint32_t>(clusters);
    // Entries 0 and 1 are reserved, clusters are numbered from 2.
    const std::uint64_t entries = clusters + 2;
    const std::uint64_t fat_needed = fat_bits_ == 32   ? entries * 4
                                     : fat_bits_ == 16 ? entries * 2
                                                       : (entries * 3 + 1) / 2;
    const std::uint64_t fat_bytes = static_cast<std::uint64_t>(g.fat_sectors) * sector;
    if (fat_bytes < fat_needed) {
        *why = "the FAT is too small for " + std::to_string(clusters) + " clusters";
        return false;
    }
    const std::uint64_t fat_offset = volume_offset_ + (fat_start + g.fat_in_use * g.fat_sectors) * sector;
    if (fat_bits_ == 32) {
        if (g.root_cluster < 2 || g.root_cluster > cluster_count_ + 1) {
            *why = "root directory cluster " + std::to_string(g.root_cluster) + " is outside the volume";
            return false;
        }
        root_cluster_ = g.root_cluster;
        if (!whole_fat) {
            // The pieces of the FAT read last: a whole FAT in memory needs none.
            fat_pieces_.assign(fat_pieces_kept * fat_piece_bytes, 0);
            fat_piece_held_.assign(fat_pieces_kept, 0);
        }
        // The FSInfo sector's number is the word at 30h (0 or FFFFh: none).
        const std::uint32_t fsinfo = word_at(boot + 0x30);
        if (fsinfo != 0 && fsinfo != 0xFFFF && fsinfo < g.reserved_sectors) {
            fsinfo_offset_ = volume_offset_ + fsinfo * sector;
        }
    }
    fat_offset_ = fat_offset;
    fat_bytes_ = fat_needed;
    sector_bytes_ = g.sector_bytes;
    fat_count_ = g.fat_count;
    fats_offset_ = volume_offset_ + fat_start * sector;
    fat_stride_ = fat_bytes;
    if (fat_bits_ != 32 || whole_fat) {
        // A FAT12 entry is read as a word: one byte of room after the last.
        fat_.assign(static_cast<std::size_t>(fat_needed) + 1, 0);
        if (!read_at(fat_offset, fat_.data(), static_cast<std::size_t>(fat_needed))) {
            *why = "cannot read the FAT";
            return false;
        }
    }
    cluster_bytes_ = g.sector_bytes * g.cluster_sectors;
    root_offset_ = volume_offset_ + root_start * sector;
    root_entries_ = g.root_entries;
    data_offset_ = volume_offset_ + data_start * sector;
    return true;
}

// A FAT12 entry is 12 bits at byte offset cluster * 1.5 (the low 12 bits of
// the word for an even cluster, the high 12 for an odd one); a FAT16 entry is
// the word at cluster * 2; a FAT32 entry the low 28 bits of the double word
// at cluster * 4, read through the pieces kept.
std::uint32_t volume::fat_entry(std::uint32_t cluster) const
{
    if (fat_bits_ == 16) {
        return word_at(&fat_[static_cast<std::size_t>(cluster) * 2]);
    }
    if (fat_bits_ == 12) {
        const std::uint16_t pair = word_at(&fat_[static_cast<std::size_t>(cluster) + cluster / 2]);
        return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
    }
    const std::uint64_t at = static_cast<std::uint64_t>(cluster) * 4;
    if (!fat_.empty()) {
        return dword_at(&fat_[static_cast<std::size_t>(at)]) & fat32_entry_bits;
    }
    const std::uint64_t piece = at / fat_piece_bytes;
    const std::size_t slot = static_cast<std::size_t>(piece % fat_pieces_kept);
    std::uint8_t* held = fat_pieces_.data() + slot * fat_piece_bytes;
    if (fat_piece_held_[slot] != piece + 1) {
        const std::uint64_t from = piece * fat_piece_bytes;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(fat_piece_bytes, fat_bytes_ - from));
        fat_piece_held_[slot] = 0;
        if (!read_at(fat_offset_ + from, held, length)) {
            return fat_unreadable;
        }
        fat_piece_held_[slot] = piece + 1;
    }
    return dword_at(held + at % fat_piece_bytes) & fat32_entry_bits;
}

std::uint32_t volume::end_mark() const
{
    return fat_bits_ == 32 ? 0x0FFFFFF8 : fat_bits_ == 16 ? 0xFFF8 : 0xFF8;
}

std::uint64_t volume::cluster_offset(std::uint32_t cluster) const
{
    return data_offset_ + static_cast<std::uint64_t>(cluster - 2) * cluster_bytes_;
}

// Follows a chain from first to its end mark: the clusters in order. A
// cluster number outside the volume (a free, bad or reserved mark inside a
// chain included), a chain that comes back to a cluster it passed, or one
// longer than limit clusters is a fault, said in *fault. A chain that ends
// passed no cluster twice (each entry names one next cluster), so only one
// that reaches the limit, or the cluster count, is searched for a repeat.
// Ends within min(limit, cluster count) + 1 steps.
bool volume::chain(std::uint32_t first, std::uint64_t limit, const char* too_long, std::vector<std::uint32_t>* out,
                   std::string* fault) const
{
    const std::uint64_t steps = std::min<std::uint64_t>(limit, cluster_count_);
    out->clear();
    std::uint32_t cluster = first;
    while (cluster < end_mark()) {
        if (cluster < 2 || cluster > cluster_count_ + 1) {
            *fault = "cluster number " + std::to_string(cluster) + " is outside the volume";
            return false;
        }
        if (out->size() == steps) {
            std::vector<std::uint32_t> passed(*out);
            passed.push_back(cluster);
            std::sort(passed.begin(), passed.end());
            const bool repeats = std::adjacent_find(passed.begin(), passed.end()) != passed.end();
            *fault = repeats ? "cluster chain loops" : too_long;
            return false;
        }
        out->push_back(cluster);
        cluster = fat_entry(cluster);
    }
    if (cluster == fat_unreadable) {
        *fault = "cannot read the FAT";
        return false;
    }
    return true;
}

bool volume::directory_bytes(const entry& directory, std::vector<std::uint8_t>* out, std::string* error) const
{
    if (directory.first_cluster == 0 && fat_bits_ != 32) {
        out->assign(static_cast<std::size_t>(root_entries_) * directory_record, 0);
        if (!read_at(root_offset_, out->data(), out->size())) {
            *error = "cannot read the root directory";
            return false;
        }
        return true;
    }
    std::vector<std::uint32_t> clusters;
    const std::uint64_t limit =
        (static_cast<std::uint64_t>(max_directory_entries) * directory_record + cluster_bytes_ - 1) / cluster_bytes_;
    std::string fault;
    const std::uint32_t first = directory.first_cluster == 0 ? root_cluster_ : directory.first_cluster;
    if (!chain(first, limit, "directory too large", &clusters, &fault)) {
        *error = directory.name + ": " + fault;
        return false;
    }
    out->assign(clusters.size() * cluster_bytes_, 0);
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        if (!read_at(cluster_offset(clusters[i]), out->data() + i * cluster_bytes_, cluster_bytes_)) {
            *error = directory.name + ": cannot read the directory";
            return false;
        }
    }
    return true;
}

bool volume::list(const entry& directory, std::vector<entry>* out, std::string* error) const
{
    out->clear();
    if (!directory.is_directory) {
        *error = directory.name + ": not a directory";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!directory_bytes(directory, &bytes, error)) {
        return false;
    }
    for (std::size_t at = 0; at + directory_record <= bytes.size(); at += directory_record) {
        const std::uint8_t* record = bytes.data() + at;
        const std::uint8_t attributes = record[11];
        if (record[0] == 0x00) {
            break;
        }
        if (record[0] == 0xE5 || (attributes & 0x3F) == attribute_long_name || (attributes & attribute_volume) != 0) {
            continue;
        }
        const entry found = record_entry(record, fat_bits_);
        if (found.name == "." || found.name == "..") {
            // A subdirectory's "." names its own first cluster; one that
            // names another would make the tree a loop.
            if (found.name == "." && directory.first_cluster != 0 && found.first_cluster != directory.first_cluster) {
                *error = directory.name + ": directory loop (\".\" names another directory)";
                return false;
            }
            continue;
        }
        out->push_back(found);
    }
    return true;
}

bool volume::lookup(const std::vector<std::string>& names, entry* out, std::string* error) const
{
    if (names.size() > max_depth) {
        *error = "path too deep";
        return false;
    }
    entry current{};
    current.name = "\\";
    current.is_directory = true;
    // The directories passed, by first cluster (0: the root): a directory
    // entry that names one of them would make the tree a loop.
    std::vector<std::uint32_t> passed{0};
    if (fat_bits_ == 32) {
        passed.push_back(root_cluster_);
    }
    std::vector<entry> contents;
    for (const std::string& wanted : names) {
        if (!current.is_directory) {
            *error = current.name + ": not a directory";
            return false;
        }
        if (!list(current, &contents, error)) {
            return false;
        }
        const std::string key = upper(wanted);
        auto match =
            std::find_if(contents.begin(), contents.end(), [&key](const entry& e) { return upper(e.name) == key; });
        if (match == contents.end()) {
            *error = wanted + ": not found";
            return false;
        }
        if (match->is_directory) {
            if (std::find(passed.begin(), passed.end(), match->first_cluster) != passed.end()) {
                *error = match->name + ": directory loop";
                return false;
            }
            passed.push_back(match->first_cluster);
        }
        current = *match;
    }
    *out = current;
    return true;
}

bool volume::open_file(const entry& info, file* out, std::string* error) const
{
    out->info = info;
    out->clusters.clear();
    if (info.is_directory) {
        *error = info.name + ": a directory";
        return false;
    }
    if (info.size == 0) {
        return true;
    }
    const std::uint64_t wanted = (static_cast<std::uint64_t>(info.size) + cluster_bytes_ - 1) / cluster_bytes_;
    if (info.first_cluster == 0) {
        *error = info.name + ": no clusters for its " + std::to_string(info.size) + " bytes";
        return false;
    }
    std::string fault;
    if (!chain(info.first_cluster, wanted, "cluster chain longer than the size", &out->clusters, &fault)) {
        *error = info.name + ": " + fault;
        return false;
    }
    if (out->clusters.size() < wanted) {
        *error = info.name + ": cluster chain shorter than the size";
        return false;
    }
    return true;
}

long long volume::read(const file& source, std::uint64_t offset, void* bytes, std::size_t count,
                       std::string* error) const
{
    const std::uint64_t size = source.info.size;
    if (offset >= size || count == 0) {
        return 0;
    }
    std::uint64_t left = std::min<std::uint64_t>(count, size - offset);
    // open_file checked that the chain covers the size.
    if ((size + cluster_bytes_ - 1) / cluster_bytes_ > source.clusters.size()) {
        *error = source.info.name + ": not opened";
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(bytes);
    long long done = 0;
    while (left > 0) {
        const std::size_t first = static_cast<std::size_t>(offset / cluster_bytes_);
        const std::uint64_t within = offset % cluster_bytes_;
        // Neighbouring clusters are read in one go.
        std::size_t last = first;
        std::uint64_t run = cluster_bytes_ - within;
        while (run < left && last + 1 < source.clusters.size() &&
               source.clusters[last + 1] == source.clusters[last] + 1) {
            ++last;
            run += cluster_bytes_;
        }
        const std::size_t piece = static_cast<std::size_t>(std::min(run, left));
        if (!read_at(cluster_offset(source.clusters[first]) + within, out, piece)) {
            *error = source.info.name + ": the image ends inside the file";
            return -1;
        }
        out += piece;
        offset += piece;
        left -= piece;
        done += static_cast<long long>(piece);
    }
    return done;
}

}  // namespace host::fat_image
