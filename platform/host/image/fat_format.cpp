#include "platform/host/image/fat_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host/dos/replacing_file.h"
#include "platform/host/image/fat_bytes.h"

namespace host::fat_format {

namespace {

using fat_image::put_dword;
using fat_image::put_word;

constexpr std::uint32_t sector_bytes = 512;

// The parameter block of each floppy size, as formatters write it.
struct floppy_format {
    unsigned kilobytes;
    std::uint8_t sectors_per_cluster;
    std::uint16_t root_entries;
    std::uint8_t media;
    std::uint16_t fat_sectors;
    std::uint16_t sectors_per_track;
};

constexpr std::array<floppy_format, 5> formats{{
    {360, 2, 112, 0xFD, 2, 9},
    {720, 2, 112, 0xF9, 3, 9},
    {1200, 1, 224, 0xF9, 7, 15},
    {1440, 1, 224, 0xF0, 9, 18},
    {2880, 2, 224, 0xF0, 9, 36},
}};

constexpr std::uint16_t reserved_sectors = 1;
constexpr std::uint8_t fat_count = 2;
constexpr std::uint16_t heads = 2;

// The boot code, entered at 7C00h through the jump at the start of the
// sector: prints the message after it through the BIOS, waits for a key and
// asks the BIOS to boot again.
constexpr std::uint8_t boot_code_offset = 0x3E;
constexpr std::uint8_t boot_code[] = {
    0xFC,              // cld
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0xBE, 0x5C, 0x7C,  // mov si, 7C5Ch (the message)
    0xAC,              // next: lodsb
    0x84, 0xC0,        // test al, al
    0x74, 0x09,        // jz wait
    0xB4, 0x0E,        // mov ah, 0Eh (teletype output)
    0xBB, 0x07, 0x00,  // mov bx, 7
    0xCD, 0x10,        // int 10h
    0xEB, 0xF2,        // jmp next
    0x31, 0xC0,        // wait: xor ax, ax
    0xCD, 0x16,        // int 16h (read a key)
    0xCD, 0x19,        // int 19h (boot again)
    0xEB, 0xFE,        // jmp $
};
constexpr char boot_message[] =
    "This disk is not bootable: it holds files only.\r\n"
    "Put a system disk in the drive and press any key.\r\n";
static_assert(boot_code_offset + sizeof boot_code == 0x5C, "the message address in the code");
static_assert(0x5C + sizeof boot_message <= 510, "the message fits before the signature");

const floppy_format* format_of(unsigned kilobytes)
{
    for (const floppy_format& f : formats) {
        if (f.kilobytes == kilobytes) {
            return &f;
        }
    }
    return nullptr;
}

// The boot sector: jump, OEM name, the DOS 2.0 parameter block (offsets 0Bh
// to 17h), its DOS 3.31 and 4.0 extensions, the code and the signature.
std::vector<std::uint8_t> boot_sector(const floppy_format& f, std::uint32_t serial)
{
    std::vector<std::uint8_t> s(sector_bytes, 0);
    s[0] = 0xEB;
    s[1] = boot_code_offset - 2;
    s[2] = 0x90;
    std::memcpy(&s[0x03], "QNPACK  ", 8);
    put_word(&s[0x0B], sector_bytes);
    s[0x0D] = f.sectors_per_cluster;
    put_word(&s[0x0E], reserved_sectors);
    s[0x10] = fat_count;
    put_word(&s[0x11], f.root_entries);
    put_word(&s[0x13], f.kilobytes * 1024 / sector_bytes);
    s[0x15] = f.media;
    put_word(&s[0x16], f.fat_sectors);
    put_word(&s[0x18], f.sectors_per_track);
    put_word(&s[0x1A], heads);
    put_dword(&s[0x1C], 0);  // hidden sectors: a floppy has no partition table
    put_dword(&s[0x20], 0);  // the 16-bit count above holds the size
    s[0x24] = 0x00;          // BIOS drive A:
    s[0x26] = 0x29;          // the serial, label and type below are present
    put_dword(&s[0x27], serial);
    std::memcpy(&s[0x2B], "NO NAME    ", 11);
    std::memcpy(&s[0x36], "FAT12   ", 8);
    std::memcpy(&s[boot_code_offset], boot_code, sizeof boot_code);
    std::memcpy(&s[0x5C], boot_message, sizeof boot_message);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

bool fail(std::string* error, const char* what)
{
    *error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool is_floppy_size(unsigned kilobytes)
{
    return format_of(kilobytes) != nullptr;
}

std::uint32_t floppy_cluster_bytes(unsigned kilobytes)
{
    const floppy_format* f = format_of(kilobytes);
    return f == nullptr ? 0 : f->sectors_per_cluster * sector_bytes;
}

const char* floppy_sizes_text()
{
    return "360, 720, 1200, 1440 or 2880";
}

bool format_floppy(int fd, unsigned kilobytes, std::uint32_t serial, std::string* error)
{
    const floppy_format* f = format_of(kilobytes);
    if (f == nullptr) {
        *error = "no floppy of " + std::to_string(kilobytes) + " KB (the sizes are " + floppy_sizes_text() + ")";
        return false;
    }
    // Emptied, then grown to the size: every byte not written below reads
    // as zero, as a formatter leaves the root directory and the data.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(kilobytes) * 1024) != 0) {
        return fail(error, "cannot size the image");
    }
    const std::vector<std::uint8_t> boot = boot_sector(*f, serial);
    if (write_bytes(fd, boot.data(), boot.size(), 0) != static_cast<long long>(boot.size())) {
        return fail(error, "cannot write the boot sector");
    }
    // Each FAT starts with the media byte in entry 0 and an end mark in
    // entry 1; every cluster is free.
    const std::uint8_t fat_start[3] = {f->media, 0xFF, 0xFF};
    for (unsigned copy = 0; copy < fat_count; ++copy) {
        const long long at = (reserved_sectors + static_cast<long long>(copy) * f->fat_sectors) * sector_bytes;
        if (write_bytes(fd, fat_start, sizeof fat_start, at) != static_cast<long long>(sizeof fat_start)) {
            return fail(error, "cannot write the FAT");
        }
    }
    if (::fsync(fd) != 0) {
        return fail(error, "cannot sync the image");
    }
    return true;
}

std::uint32_t new_serial()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    // DOS adds the date and time words pairwise: month and day plus seconds
    // and hundredths in the high word, hours and minutes plus the year in
    // the low one.
    const unsigned hundredths = static_cast<unsigned>(now.tv_nsec / 10000000);
    const unsigned high = ((parts.tm_mon + 1) << 8 | parts.tm_mday) + (parts.tm_sec << 8 | hundredths);
    const unsigned low = (parts.tm_hour << 8 | parts.tm_min) + (parts.tm_year + 1900);
    return (high & 0xFFFF) << 16 | (low & 0xFFFF);
}

}  // namespace host::fat_format
