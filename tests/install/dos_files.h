// File helpers that go through the DOS layer: time stamps and read-only
// files, as the installer's copies see them.
#pragma once

#include <cstdint>
#include <string>

struct dos_stamp {
    std::uint16_t time, date;
    bool operator==(const dos_stamp&) const = default;
};

// Sets the DOS date and time of a file; false when it cannot be opened.
bool stamp_file(const std::string& dos_path, dos_stamp stamp);
// The DOS date and time of a file; {0, 0} when it cannot be opened.
dos_stamp stamp_of(const std::string& dos_path);
// Creates a read-only file holding bytes; false on failure.
bool make_read_only_file(const std::string& dos_path, const std::string& bytes);
