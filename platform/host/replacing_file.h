// A host file written whole or not at all, the way package managers replace
// a file: the bytes go into a temporary file beside it, which takes the
// file's name in one step only once everything was written and closed.
// Until then, and after any failure, a file of that name stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class replacing_file {
public:
    replacing_file() = default;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    // Abandons what was written unless commit() succeeded.
    ~replacing_file();

    // Creates the temporary file in path's folder; false with errno set.
    bool open(const std::string& path);
    // Appends bytes; false when they could not all be written.
    bool write(const std::uint8_t* bytes, std::size_t count);
    // Writes bytes over those at offset (which must lie within what was written).
    bool write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
    // Flushes the temporary file to the disk, closes it and renames it over
    // path; false (and the temporary file removed) when any of them fails.
    bool commit();
    // Closes and removes the temporary file; path is untouched.
    void abandon();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace host
