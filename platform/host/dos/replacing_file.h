// A host file written whole or not at all, the way package managers replace
// a file: the bytes go into a temporary file beside it (see
// temporary_files.h), which reaches the disk and then takes the file's name
// in one step, after which the folder reaches the disk too. Until then,
// and after any failure, a file of that name stays as it was. The one
// writer behind every file the program replaces: the DOS layer's handles,
// the saved answers, the recorded input and the packer's output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// What may stand at the name when the new file takes it.
enum class replace_kind {
    any,             // a link or another file there is replaced as an entry
    absent,          // nothing: the commit fails when the entry exists
    absent_or_link,  // nothing, or a symbolic link, which goes
};

// How the new file is opened and which permission bits it gets.
struct replace_mode {
    int access;              // O_WRONLY, or O_RDWR for a file also read back
    unsigned permissions;    // a new file's bits, exactly, whatever the umask
    bool keep_old;           // a plain file at the name (not a link) gives its owner and bits
    bool without_write;      // no write bit in either case
    bool sync_folder_later;  // the folder's sync waits for sync_written_folders()
};

// Syncs the folders whose sync commits left for later (a run that writes
// many files syncs each folder once, as it ends).
void sync_written_folders();

// Writes count bytes to fd, at offset or (offset < 0) at its position,
// going on after a short write: the count written, less when the disk
// filled up or an error came after some, -1 when an error came first.
long long write_bytes(int fd, const void* bytes, std::size_t count, long long offset = -1);

class replacing_file {
public:
    replacing_file() = default;
    replacing_file(const replacing_file&) = delete;
    replacing_file& operator=(const replacing_file&) = delete;
    replacing_file(replacing_file&& other) noexcept;
    replacing_file& operator=(replacing_file&& other) noexcept;
    // Abandons what was written unless commit() succeeded.
    ~replacing_file();

    // Creates the temporary file in path's folder, write only, a new file
    // getting the umask's bits and a replaced one keeping its own; false
    // with errno set.
    bool open(const std::string& path);
    // The same for the entry name of an open folder (the descriptor stays
    // the caller's).
    bool open_at(int folder_fd, const std::string& name, const replace_mode& mode);
    // Appends bytes; false when they could not all be written.
    bool write(const std::uint8_t* bytes, std::size_t count);
    // Writes bytes over those at offset (which must lie within what was written).
    bool write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
    // Appends what it can, as write_bytes counts it.
    long long write_some(const void* bytes, std::size_t count);
    // The temporary file's descriptor, for reading it back, seeking and
    // setting its times; -1 when none is open.
    int fd() const
    {
        return fd_;
    }
    // The temporary file's name in the path's folder; "" when none is open.
    const std::string& temporary_name() const
    {
        return temporary_;
    }
    // Syncs the temporary file to the disk, closes it and renames it over
    // the name, then syncs the folder (or leaves that to
    // sync_written_folders); false (and the temporary file removed) when
    // any step before the rename fails.
    bool commit(replace_kind kind = replace_kind::any);
    // Closes and removes the temporary file; the name is untouched.
    void abandon();

private:
    int folder_fd_ = -1;  // the folder, readable, for the *at calls and its sync
    int fd_ = -1;
    std::string name_;
    std::string temporary_;
    bool sync_folder_later_ = false;
};

}  // namespace host
