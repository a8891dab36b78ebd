// State shared by the DOS file services of the host layer: the drive table,
// the handle table, the stream records and the resolution of DOS paths to
// host paths. Only platform/host/dos_*.cpp include this.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace host::dos_state {

constexpr int drive_count = 26;
// Longest directory DOS keeps: without drive and leading backslash.
constexpr std::size_t max_directory_length = 63;

struct drive {
    bool mounted;
    std::string root;                   // canonical host folder
    std::vector<std::string> current;   // current directory, DOS names from the root
    long long free_left;                // bytes the drive may still grow by; < 0 unlimited
};

extern drive drives[drive_count];
extern int current_drive;
extern std::string dos_path_variable;

// A DOS path resolved against the drive table.
struct resolved {
    int drive;
    std::vector<std::string> names;  // DOS names (upper case) from the drive's root
    std::string host;                // host path: the entry found, or the one to create
    bool exists;
    bool is_directory;
};

// Resolves a DOS path. Every directory above the final name must exist; the
// final name may be missing. false for an unmounted drive, a name DOS could
// not hold, a missing directory on the way, a directory path longer than
// DOS keeps, or an entry leading outside the mounted folder.
bool resolve(const char* dos_path, resolved* out);
// The directory names joined with backslashes, as getcurdir reports them.
std::string joined(const std::vector<std::string>& names);
// "C:\DIR\NAME" for a drive and its names.
std::string full_dos_path(int drive, const std::vector<std::string>& names);

// ---- The host's file system, reached only through these (dos_host_files.cpp). ----

struct entry_info {
    bool exists;
    bool is_directory;
    bool is_regular;   // a plain file: neither a folder nor a pipe, socket or device
    bool is_link;      // the entry itself is a symbolic link
    bool owner_write;  // clear: read-only to DOS
    long long size;
};
// The entry, following a symbolic link unless it is the entry asked about
// and follow is false.
entry_info inspect(const std::string& path, bool follow);
// The canonical absolute path, "" when it does not exist.
std::string canonical(const std::string& path);
// Names in a host folder, without "." and "..".
std::vector<std::string> folder_entries(const std::string& folder);
bool make_folder(const std::string& path);
bool remove_entry(const std::string& path);

enum class access_kind { read, write, read_write };
// A host file descriptor, -1 on failure.
int open_existing(const std::string& path, access_kind access, bool truncate);
int create_new(const std::string& path, access_kind access, bool read_only);
// Byte counts, -1 on an error before anything moved.
long long read_fd(int fd, void* bytes, std::size_t count);
long long write_fd(int fd, const void* bytes, std::size_t count);
// whence 0 start, 1 current position, 2 end: the new position or -1.
long long seek_fd(int fd, long long offset, int whence);
long long fd_size(int fd);
bool close_fd(int fd);
bool fd_modified(int fd, std::time_t* when);
bool set_fd_modified(int fd, std::time_t when);

// ---- Handles. ----

constexpr int handle_count = 20;
constexpr int first_free_handle = 5;  // 0 to 4 are DOS's standard devices

struct handle {
    bool open;
    int fd;
    int drive;
    bool can_read;
    bool can_write;
    bool stamped;  // a date and time set through this handle, applied again at close
    dos::ftime stamp;
};

extern handle handles[handle_count];

// The open handle with that number, nullptr when there is none.
handle* find_handle(int number);
// Writes through a handle, charging the drive's free space for the growth
// of the file; short when the drive is full. -1 on a host error.
long write_counted(handle* entry, const void* bytes, std::size_t count);
// Closes a handle (setting its date and time once more): 0 or -1.
int close_handle(int number);
// Sets a host file's modification time to a DOS date and time: 0 or -1.
int set_host_file_time(int fd, const dos::ftime& stamp);
// Gives bytes of a drive's space back (a deleted or truncated file).
void give_back(int drive, long long bytes);

// ---- Streams. ----

constexpr int stream_count = 20;
constexpr std::size_t stream_buffer_size = 4096;

}  // namespace host::dos_state

namespace dos {

// A buffered stream. Reading: bytes buffer[position, length) are read from
// the file but not yet taken. Writing: buffer[0, length) waits to be written.
struct FILE {
    bool open;
    int handle;
    bool text;
    bool reading;
    bool writing;
    bool at_end;
    bool failed;
    std::size_t position;
    std::size_t length;
    unsigned char buffer[host::dos_state::stream_buffer_size];
};

}  // namespace dos

namespace host::dos_state {

extern dos::FILE streams[stream_count];

// The stream is one of the records and open (not null, not closed). Inline:
// fgetc asks it for every byte.
inline bool is_open(const dos::FILE* stream)
{
    return stream >= streams && stream < streams + stream_count && stream->open;
}
// Writes out a writing stream's buffer: false when not all of it fitted.
bool flush_stream(dos::FILE* stream);

}  // namespace host::dos_state
