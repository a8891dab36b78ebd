// The host's file system as the DOS file services reach it: every call
// they make to it goes through these, and beneath a mounted folder nothing
// outside it is ever reached.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace host::dos_state {

struct entry_info {
    bool exists;
    bool is_directory;
    bool is_regular;   // a plain file: neither a folder nor a pipe, socket or device
    bool is_link;      // the entry itself is a symbolic link
    bool owner_write;  // clear: read-only to DOS
    long long size;
};
// By absolute host path, for mounting only: the entry, following a symbolic
// link unless it is the entry asked about and follow is false.
entry_info inspect(const std::string& path, bool follow);
// The canonical absolute path, "" when it does not exist.
std::string canonical(const std::string& path);
// A mounted folder opened as a path (O_PATH), -1 on failure.
int open_root(const std::string& folder);

// Beneath a root: a relative path resolved and opened in one step (openat2
// with RESOLVE_BENEATH; where that is missing, component by component with
// no link followed). Nothing outside the root is ever reached. -1 on failure.
int open_beneath(int root_fd, const std::string& relative, int flags, unsigned mode = 0);
// For tests: the component walk even where openat2 is there.
void use_component_walk(bool on);
entry_info inspect_beneath(int root_fd, const std::string& relative, bool follow);
// The text of a symbolic link: false when the entry is no link.
bool read_link_beneath(int root_fd, const std::string& relative, std::string* target);
// Names in a folder beneath a root, without "." and "..".
std::vector<std::string> folder_entries(int root_fd, const std::string& relative);
// A folder beneath a root, opened as a path for the *at calls below.
int open_folder(int root_fd, const std::string& relative);
// One entry of an open folder, by name, never following it.
entry_info inspect_entry(int folder_fd, const std::string& name);
bool make_folder(int folder_fd, const std::string& name);
bool remove_entry(int folder_fd, const std::string& name);

enum class access_kind { read, write, read_write };
// The host's open flags for an access: O_RDONLY, O_WRONLY or O_RDWR.
int open_flags(access_kind access);
// A plain file that is there, opened in place: a descriptor, -1 on failure
// (also for a pipe, device or folder). found describes what was opened.
int open_existing(int root_fd, const std::string& relative, access_kind access, entry_info* found);
// What the root's file system has free for us, -1 when unknown.
long long folder_free_bytes(int root_fd);
// Both relative paths open one host file (links followed beneath the roots).
bool same_file(int root_fd_1, const std::string& relative_1, int root_fd_2, const std::string& relative_2);
// Byte counts, -1 on an error before anything moved.
long long read_fd(int fd, void* bytes, std::size_t count);
long long write_fd(int fd, const void* bytes, std::size_t count);
// whence 0 start, 1 current position, 2 end: the new position or -1.
long long seek_fd(int fd, long long offset, int whence);
long long fd_size(int fd);
bool close_fd(int fd);
bool fd_modified(int fd, std::time_t* when);
bool set_fd_modified(int fd, std::time_t when);

}  // namespace host::dos_state
