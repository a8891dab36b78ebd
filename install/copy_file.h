// File copy with progress, and the table of distribution files.
#pragma once

#include <cstdint>

constexpr int install_table_rows = 11;

extern const char* const install_table[install_table_rows];
extern std::int32_t install_total_bytes;
extern std::int32_t install_bytes_done;
extern std::int32_t file_bytes_total;
extern std::int32_t file_bytes_done;

using copy_progress = void (*)();

// Result codes of copy_file.
constexpr std::int16_t copy_ok = 0;
constexpr std::int16_t copy_no_source = 1;
constexpr std::int16_t copy_no_destination = 2;
constexpr std::int16_t copy_short_write = 3;
constexpr std::int16_t copy_read_failed = 4;
constexpr std::int16_t copy_write_failed = 5;

// Copies source to destination through buffer in chunks, keeping the
// source's DOS date and time; calls progress after every chunk and after the
// final empty read. Closes every handle; on a failure the destination is
// exactly as it was before (the new bytes replace it only when complete).
std::int16_t copy_file(const char* source, const char* destination, std::uint8_t* buffer, std::uint16_t chunk,
                       copy_progress progress);
// The progress of a copy that shows none.
void no_copy_progress();
