// A small distribution for the copy tests: the eleven files of the
// install_table with contents of chosen sizes and DOS time stamps.
#pragma once

#include <string>

#include "dos_files.h"
#include "install/copy_file.h"
#include "testing/test_support.h"

// Content of a given length that differs from file to file.
inline std::string fixture_bytes(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    unsigned state = 2166136261u ^ static_cast<unsigned>(seed);
    for (char& b : bytes) {
        state = state * 16777619u + 13u;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A time stamp that differs from file to file: 1994-03-(row + 1), 10:(row):(2 row).
inline dos_stamp fixture_stamp(int row)
{
    return {static_cast<std::uint16_t>(10 << 11 | row << 5 | row),
            static_cast<std::uint16_t>((1994 - 1980) << 9 | 3 << 5 | (row + 1))};
}

inline std::size_t fixture_size(int row)
{
    // Row 0 empty; one file of exactly 10000 bytes; the rest small.
    static const std::size_t sizes[install_table_rows] = {0, 10000, 12345, 1, 777, 20001, 3000, 64, 9999, 4096, 5};
    return sizes[row];
}

// Writes the eleven files into host_dir, the folder of DOS directory
// dos_dir, with their stamps.
inline void write_distribution(const std::string& host_dir, const std::string& dos_dir)
{
    for (int row = 0; row < install_table_rows; ++row) {
        support::write_file(host_dir + "/" + install_table[row], fixture_bytes(fixture_size(row), row));
        stamp_file(dos_dir + "\\" + install_table[row], fixture_stamp(row));
    }
}
