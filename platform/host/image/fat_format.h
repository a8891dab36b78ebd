// Formats a new, empty FAT12 floppy image: one of the standard PC floppy
// sizes, with the parameter block, FATs and root directory that a formatter
// of the host makes for that size (512-byte sectors, two FATs, the size's
// media byte and geometry, a volume serial, no label, a boot sector that
// says the disk is not bootable). The image drive then writes files into it.
#pragma once

#include <cstdint>
#include <string>

namespace host::fat_format {

// Whether kilobytes is a floppy size this formats: 360, 720, 1200, 1440 or
// 2880.
bool is_floppy_size(unsigned kilobytes);

// The sizes is_floppy_size accepts, for messages: "360, 720, 1200, 1440 or 2880".
const char* floppy_sizes_text();

// The bytes of a cluster on a floppy of that size; 0 for no such floppy.
std::uint32_t floppy_cluster_bytes(unsigned kilobytes);

// Makes the file open for writing as fd an empty floppy of that size (its
// old bytes all gone, the unused clusters left as holes), with that volume
// serial; synced to the disk. false with a one-line reason.
bool format_floppy(int fd, unsigned kilobytes, std::uint32_t serial, std::string* error);

// A volume serial for a new volume, from the time of day, as DOS makes one.
std::uint32_t new_serial();

}  // namespace host::fat_format
