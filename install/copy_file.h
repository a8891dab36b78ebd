// File copy with progress, and the table of distribution files.
#pragma once

#include <cstdint>

constexpr int install_table_rows = 11;

extern const char* const install_table[install_table_rows];

// A copy's progress: done bytes of the file written so far, of its total
// length, taken when the source was opened.
using copy_progress = void (*)(std::int32_t done, std::int32_t total);

// Result codes of copy_file.
constexpr std::int16_t copy_ok = 0;
constexpr std::int16_t copy_no_source = 1;
constexpr std::int16_t copy_no_destination = 2;
constexpr std::int16_t copy_short_write = 3;
constexpr std::int16_t copy_read_failed = 4;
constexpr std::int16_t copy_write_failed = 5;

// Copies source to destination through buffer in chunks, keeping the
// source's DOS date and time; calls progress after every chunk and after the
// final empty read, with the bytes written so far and the source's length.
// Closes every handle; on a failure the destination is exactly as it was
// before (the new bytes replace it only when complete).
std::int16_t copy_file(const char* source, const char* destination, std::uint8_t* buffer, std::uint16_t chunk,
                       copy_progress progress);
// A byte count advanced by n: 32-bit, wrapping modulo 2^32 as the words it
// stands for do.
std::int32_t advanced_count(std::int32_t counter, int n);
// The progress of a copy that shows none.
void no_copy_progress(std::int32_t done, std::int32_t total);
