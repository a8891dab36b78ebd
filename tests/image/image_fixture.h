// Disk images made by the FAT tools of the host (mkfs.fat, mtools, sfdisk)
// from a tree of source files with known bytes and dates, and the pieces of
// an image's layout that the hostile cases patch.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace image_test {

// A source file: its DOS path below the root ("SUB\DEEP\NOTES.TXT"), bytes
// and modification time (even seconds, as DOS keeps them).
struct source_file {
    std::string dos_path;
    std::string bytes;
    std::time_t modified;
    bool read_only;
};

inline std::string pattern_bytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

inline std::time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return ::timegm(&parts);
}

// Sizes around sector and cluster edges, an empty file, a file of many
// clusters, two directory levels and a read-only file.
inline std::vector<source_file> sample_files()
{
    return {
        {"README.TXT", "Quintrel sample volume\r\n", utc(1991, 3, 14, 9, 26, 52), true},
        {"EMPTY.DAT", "", utc(1985, 1, 1, 0, 0, 0), false},
        {"ONE", "x", utc(2000, 2, 29, 23, 59, 58), false},
        {"S511.BIN", pattern_bytes(511, 1), utc(1994, 5, 17, 13, 45, 22), false},
        {"S512.BIN", pattern_bytes(512, 2), utc(1994, 5, 17, 13, 45, 24), false},
        {"S513.BIN", pattern_bytes(513, 3), utc(1994, 5, 17, 13, 45, 26), false},
        {"S4096.BIN", pattern_bytes(4096, 4), utc(2010, 12, 31, 12, 0, 0), false},
        {"BIG.BIN", pattern_bytes(70000, 5), utc(1993, 7, 4, 18, 30, 10), false},
        {"SUB\\MIDDLE.TXT", pattern_bytes(3000, 6), utc(1996, 8, 9, 10, 11, 12), false},
        {"SUB\\DEEP\\NOTES.TXT", pattern_bytes(12345, 7), utc(2020, 6, 1, 7, 8, 10), false},
    };
}

inline std::uint16_t dos_date(std::time_t when)
{
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    return static_cast<std::uint16_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 | parts.tm_mday);
}

inline std::uint16_t dos_time(std::time_t when)
{
    std::tm parts{};
    ::gmtime_r(&when, &parts);
    return static_cast<std::uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
}

// Runs a host tool found along the usual PATH, with mtools' geometry check
// off and UTC as the time zone (mtools stores local time in the entries).
inline support::run_result run_tool(const std::vector<std::string>& args)
{
    std::vector<std::string> command{"/usr/bin/env",
                                     "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                                     "MTOOLS_SKIP_CHECK=1", "TZ=UTC"};
    command.insert(command.end(), args.begin(), args.end());
    return support::run_program(command);
}

inline void tool(std::vector<std::string> args)
{
    const support::run_result result = run_tool(args);
    std::string line;
    for (const std::string& a : args) {
        line += a + " ";
    }
    ASSERT_EQ(result.code, 0) << line << "\n" << result.out << result.err;
}

// True when the FAT tools the tests build images with are installed; a test
// that needs them is skipped otherwise.
inline bool have_fat_tools()
{
    for (const char* name : {"mkfs.fat", "mcopy", "mdir", "mtype", "sfdisk"}) {
        bool found = false;
        for (const char* dir : {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
            found = found || ::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

#define SKIP_WITHOUT_FAT_TOOLS()                                                     \
    do {                                                                             \
        if (!image_test::have_fat_tools()) {                                         \
            GTEST_SKIP() << "mkfs.fat, mtools or sfdisk not installed (dosfstools)"; \
        }                                                                            \
    } while (false)

// fsck.fat is there to check what the tests write.
inline bool have_fsck()
{
    return ::access("/usr/sbin/fsck.fat", X_OK) == 0 || ::access("/sbin/fsck.fat", X_OK) == 0 ||
           ::access("/usr/bin/fsck.fat", X_OK) == 0;
}

// What fsck.fat -n says beyond its version and its summary: "" for a clean
// volume.
inline std::string fsck_findings(const std::string& image)
{
    const support::run_result r = run_tool({"fsck.fat", "-n", image});
    const std::vector<std::string> lines = support::lines_of(r.out + r.err);
    std::string findings;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        findings += lines[i] + "\n";
    }
    if (r.code != 0 || lines.size() != 2) {
        findings += "(fsck.fat exit " + std::to_string(r.code) + ")\n" + r.out + r.err;
    }
    return findings;
}

// "X/Y clusters" of fsck.fat's summary: the clusters in use.
inline long clusters_used(const std::string& image)
{
    const support::run_result r = run_tool({"fsck.fat", "-n", image});
    const std::size_t slash = r.out.rfind('/');
    const std::size_t space = r.out.rfind(' ', slash);
    return slash == std::string::npos ? -1 : std::stol(r.out.substr(space + 1, slash - space - 1));
}

inline std::string mtype(const std::string& image, std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    const support::run_result r = run_tool({"mtype", "-i", image, "::/" + path});
    EXPECT_EQ(r.code, 0) << path << ": " << r.err;
    return r.out;
}

// Writes the files into a scratch folder with their dates, then copies them
// onto the image with mmd and mcopy -m. target is what mtools takes after
// -i: the image, or "image@@offset" for a partition.
inline void fill_image(const std::string& target, const std::vector<source_file>& files)
{
    const std::string source = support::make_temp_dir("image_source");
    std::map<std::string, bool> made;
    for (const source_file& f : files) {
        std::string unix_path = f.dos_path;
        for (char& c : unix_path) {
            c = c == '\\' ? '/' : c;
        }
        // Each directory on the way, once.
        for (std::size_t slash = unix_path.find('/'); slash != std::string::npos;
             slash = unix_path.find('/', slash + 1)) {
            const std::string dir = unix_path.substr(0, slash);
            if (!made[dir]) {
                made[dir] = true;
                ASSERT_NO_FATAL_FAILURE(tool({"mmd", "-i", target, "::/" + dir}));
            }
        }
        const std::string host = source + "/" + std::to_string(&f - files.data());
        support::write_file(host, f.bytes);
        const struct timespec times[2] = {{f.modified, 0}, {f.modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
        ASSERT_NO_FATAL_FAILURE(tool({"mcopy", "-m", "-i", target, host, "::/" + unix_path}));
        if (f.read_only) {
            ASSERT_NO_FATAL_FAILURE(tool({"mattrib", "-i", target, "+r", "::/" + unix_path}));
        }
    }
}

// The layout a boot sector describes, in bytes from the start of the
// volume. On FAT32 root is where the clusters start, as data is.
struct layout {
    std::size_t sector_bytes;
    std::size_t cluster_bytes;
    std::size_t fat;
    std::size_t fat_bytes;
    std::size_t fat_count;
    std::size_t root;
    std::size_t data;
};

inline unsigned word(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

inline void put_word(std::string* bytes, std::size_t at, unsigned value)
{
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

inline layout layout_of(const std::string& image)
{
    layout l{};
    l.sector_bytes = word(image, 0x0B);
    l.cluster_bytes = l.sector_bytes * static_cast<unsigned char>(image[0x0D]);
    l.fat = word(image, 0x0E) * l.sector_bytes;
    const std::size_t fat_sectors =
        word(image, 0x16) != 0 ? word(image, 0x16) : word(image, 0x24) | word(image, 0x26) << 16;
    l.fat_bytes = fat_sectors * l.sector_bytes;
    l.fat_count = static_cast<unsigned char>(image[0x10]);
    l.root = l.fat + l.fat_count * l.fat_bytes;
    l.data = l.root + (word(image, 0x11) * 32 + l.sector_bytes - 1) / l.sector_bytes * l.sector_bytes;
    return l;
}

// The offset of the 32-byte record with that 11-byte name ("BIG     BIN")
// in a region of a directory.
inline std::size_t record_at(const std::string& image, std::size_t from, std::size_t length, const std::string& name)
{
    for (std::size_t at = from; at + 32 <= from + length; at += 32) {
        if (image.compare(at, 11, name) == 0) {
            return at;
        }
    }
    ADD_FAILURE() << "no record " << name;
    return from;
}

// Sets a FAT12 entry in every copy of the FAT.
inline void set_fat12(std::string* image, const layout& l, unsigned cluster, unsigned value)
{
    for (std::size_t copy = 0; copy < l.fat_count; ++copy) {
        const std::size_t at = l.fat + copy * l.fat_bytes + cluster + cluster / 2;
        unsigned pair = word(*image, at);
        pair = (cluster & 1) != 0 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value;
        put_word(image, at, pair);
    }
}

// Writes an image with holes where it holds zeros, so that a large volume
// made mostly of free clusters takes little room.
inline void write_sparse(const std::string& path, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    constexpr std::size_t block = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        const std::size_t length = std::min(block, bytes.size() - at);
        const char* piece = bytes.data() + at;
        if (std::any_of(piece, piece + length, [](char c) { return c != 0; })) {
            ASSERT_EQ(::pwrite(fd, bytes.data() + at, length, static_cast<off_t>(at)), static_cast<ssize_t>(length));
        }
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ::close(fd);
}

// Sets a FAT32 entry in every copy of the FAT.
inline void set_fat32(std::string* image, const layout& l, unsigned cluster, unsigned value)
{
    for (std::size_t copy = 0; copy < l.fat_count; ++copy) {
        const std::size_t at = l.fat + copy * l.fat_bytes + cluster * 4;
        put_word(image, at, value & 0xFFFF);
        put_word(image, at + 2, value >> 16);
    }
}

// The 512-byte footer of a fixed VHD image of a disk of that many bytes
// (big-endian fields, the checksum at 64 over the other bytes), of disk type
// 2 unless told.
inline std::string vhd_footer(std::uint64_t disk_bytes, unsigned disk_type = 2)
{
    std::string footer(512, '\0');
    const auto put = [&footer](std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            footer[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)) & 0xFF);
        }
    };
    footer.replace(0, 8, "conectix");
    put(8, 2, 4);                    // features: reserved bit
    put(12, 0x00010000, 4);          // format version 1.0
    put(16, 0xFFFFFFFFFFFFFFFF, 8);  // no dynamic header
    footer.replace(28, 4, "qnin");   // creator
    put(40, disk_bytes, 8);          // original size
    put(48, disk_bytes, 8);          // current size
    put(56, 0x0400FF3F, 4);          // geometry: 1024 cylinders, 255 heads, 63 sectors
    put(60, disk_type, 4);
    std::uint32_t sum = 0;
    for (char c : footer) {
        sum += static_cast<unsigned char>(c);
    }
    put(64, ~sum, 4);
    return footer;
}

}  // namespace image_test
