// The host's file system calls behind the DOS services: the only file of
// the DOS layer that talks to the host's file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/host/dos_image_drives.h"
#include "platform/host/dos_state.h"

namespace host::dos_state {

// lstat comes first because stat alone would hide that the entry is a link. When a link is
// followed, is_link stays true while the other fields describe what it leads to. A dangling link
// that is followed reads as an entry that does not exist.
entry_info inspect(const std::string& path, bool follow)
{
    struct stat info {};
    entry_info result{};
    if (::lstat(path.c_str(), &info) != 0) {
        return result;
    }
    result.is_link = S_ISLNK(info.st_mode);
    if (result.is_link && follow && ::stat(path.c_str(), &info) != 0) {
        return entry_info{};
    }
    result.exists = true;
    result.is_directory = S_ISDIR(info.st_mode);
    result.is_regular = S_ISREG(info.st_mode);
    result.owner_write = (info.st_mode & S_IWUSR) != 0;
    result.size = static_cast<long long>(info.st_size);
    return result;
}

// realpath needs the whole path to exist, so a missing part gives "", as does a loop of links.
std::string canonical(const std::string& path)
{
    char resolved_path[PATH_MAX];
    return ::realpath(path.c_str(), resolved_path) == nullptr ? "" : resolved_path;
}

// A folder that cannot be opened looks like an empty one, and the names come in readdir's order,
// unsorted.
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(listing);
    return names;
}

bool make_folder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0755) == 0;
}

// unlink takes away a link itself, never the file it leads to.
bool remove_entry(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

namespace {

int open_flags(access_kind access)
{
    switch (access) {
    case access_kind::read:
        return O_RDONLY | O_CLOEXEC;
    case access_kind::write:
        return O_WRONLY | O_CLOEXEC;
    case access_kind::read_write:
        break;
    }
    return O_RDWR | O_CLOEXEC;
}

}  // namespace

// Without O_CREAT a missing file fails. With truncate the old bytes are gone once the open
// succeeds, before any write.
int open_existing(const std::string& path, access_kind access, bool truncate)
{
    return ::open(path.c_str(), open_flags(access) | (truncate ? O_TRUNC : 0));
}

int create_new(const std::string& path, access_kind access, bool read_only)
{
    // The owner-write bit is the DOS read-only attribute: set it exactly,
    // whatever the process's umask.
    const mode_t permissions = read_only ? 0444 : 0644;
    // O_EXCL refuses a name already taken, even by a dangling link. Permissions are checked at
    // later opens only, so a new 0444 file can still be written through this descriptor.
    const int fd = ::open(path.c_str(), open_flags(access) | O_CREAT | O_EXCL, permissions);
    if (fd >= 0) {
        ::fchmod(fd, permissions);
    }
    return fd;
}

namespace {

// Reads or writes until count bytes moved, the end of the file, or an
// error: the count, -1 when an error came before anything moved.
long long transfer(int fd, char* bytes, std::size_t count, bool writing)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = writing ? ::write(fd, bytes + done, count - done) : ::read(fd, bytes + done, count - done);
        // A signal that came before any byte moved is no error: the same piece is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // An error after some bytes yields the short count: of 100 bytes, 60 written before the
        // disk fills return 60. Callers must therefore compare the result with count, as
        // write_counted does.
        if (n < 0 && done == 0) {
            return -1;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(done);
}

}  // namespace

long long read_fd(int fd, void* bytes, std::size_t count)
{
    if (image_fd(fd)) {
        return image_read(fd, bytes, count);
    }
    return transfer(fd, static_cast<char*>(bytes), count, false);
}

long long write_fd(int fd, const void* bytes, std::size_t count)
{
    if (image_fd(fd)) {
        return -1;
    }
    // transfer only reads from the bytes when writing.
    return transfer(fd, const_cast<char*>(static_cast<const char*>(bytes)), count, true);
}

// whence is 0 for the start and 1 for the present position; any other value counts from the end.
// Offset 0 with whence 1 moves nothing and tells the position.
long long seek_fd(int fd, long long offset, int whence)
{
    if (image_fd(fd)) {
        return image_seek(fd, offset, whence);
    }
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), origin));
}

long long fd_size(int fd)
{
    if (image_fd(fd)) {
        return image_size(fd);
    }
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// false can also report a write that failed late, so the result matters for written files.
bool close_fd(int fd)
{
    if (image_fd(fd)) {
        return image_close(fd);
    }
    return ::close(fd) == 0;
}

bool fd_modified(int fd, std::time_t* when)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    *when = info.st_mtim.tv_sec;
    return true;
}

bool set_fd_modified(int fd, std::time_t when)
{
    if (image_fd(fd)) {
        return false;
    }
    timespec times[2]{};
    // The access time is left alone; the zeroed tv_nsec of the second entry sets the modification
    // time to a whole second.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    return ::futimens(fd, times) == 0;
}

}  // namespace host::dos_state
