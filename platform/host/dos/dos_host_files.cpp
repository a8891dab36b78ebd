// The host's file system calls behind the DOS services: with the replacing
// writer (replacing_file.cpp), the only file of the DOS layer that talks to
// the host's file system. Everything a DOS path reaches is opened relative
// to the descriptor of its drive's root folder, resolving and acting in one
// step, so that nothing a path names can be swapped for a link to
// somewhere outside between a check and its use.
#include "platform/host/dos/dos_host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/dos/replacing_file.h"

namespace host::dos_state {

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

std::string canonical(const std::string& path)
{
    char resolved_path[PATH_MAX];
    return ::realpath(path.c_str(), resolved_path) == nullptr ? "" : resolved_path;
}

int open_root(const std::string& folder)
{
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// ---- Opening beneath a root. ----

namespace {

bool walk_components = false;  // openat2 is missing, or a test asked for the walk

// The walk used where openat2 is missing: one openat per component, none of
// them following a link, so a link anywhere on the way is refused.
int open_by_walk(int root_fd, const std::string& relative, int flags, mode_t mode)
{
    int folder = ::fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
    std::size_t start = 0;
    while (folder >= 0) {
        const std::size_t slash = relative.find('/', start);
        const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (name == "..") {
            ::close(folder);
            errno = EXDEV;
            return -1;
        }
        if (slash == std::string::npos) {
            const int fd = ::openat(folder, name.empty() ? "." : name.c_str(), flags | O_NOFOLLOW, mode);
            const int saved = errno;
            ::close(folder);
            errno = saved;
            return fd;
        }
        const int next = name.empty() || name == "."
                             ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
                             : ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(folder);
        folder = next;
        start = slash + 1;
    }
    return -1;
}

}  // namespace

void use_component_walk(bool on)
{
    walk_components = on;
}

int open_beneath(int root_fd, const std::string& relative, int flags, unsigned mode)
{
    flags |= O_CLOEXEC;
    if (!walk_components) {
        open_how how{};
        how.flags = static_cast<std::uint64_t>(flags);
        how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* path = relative.empty() ? "." : relative.c_str();
        for (int attempt = 0;; ++attempt) {
            const long fd = ::syscall(SYS_openat2, root_fd, path, &how, sizeof how);
            if (fd >= 0) {
                return static_cast<int>(fd);
            }
            // EAGAIN: a rename elsewhere on the file system made the check
            // unsure, and openat2 asks to be called again.
            if ((errno == EINTR || errno == EAGAIN) && attempt < 1000) {
                continue;
            }
            if (errno != ENOSYS) {
                return -1;
            }
            walk_components = true;
            break;
        }
    }
    return open_by_walk(root_fd, relative, flags, static_cast<mode_t>(mode));
}

namespace {

entry_info info_of(const struct stat& info)
{
    entry_info result{};
    result.exists = true;
    result.is_link = S_ISLNK(info.st_mode);
    result.is_directory = S_ISDIR(info.st_mode);
    result.is_regular = S_ISREG(info.st_mode);
    result.owner_write = (info.st_mode & S_IWUSR) != 0;
    result.size = static_cast<long long>(info.st_size);
    return result;
}

}  // namespace

entry_info inspect_beneath(int root_fd, const std::string& relative, bool follow)
{
    const int fd = open_beneath(root_fd, relative, O_PATH | (follow ? 0 : O_NOFOLLOW));
    struct stat info {};
    const bool known = fd >= 0 && ::fstat(fd, &info) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return known ? info_of(info) : entry_info{};
}

bool read_link_beneath(int root_fd, const std::string& relative, std::string* target)
{
    const int fd = open_beneath(root_fd, relative, O_PATH | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(fd, "", text, sizeof text);
    ::close(fd);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return false;
    }
    target->assign(text, static_cast<std::size_t>(length));
    return true;
}

std::vector<std::string> folder_entries(int root_fd, const std::string& relative)
{
    std::vector<std::string> names;
    const int fd = open_beneath(root_fd, relative, O_RDONLY | O_DIRECTORY);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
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

int open_folder(int root_fd, const std::string& relative)
{
    return open_beneath(root_fd, relative, O_PATH | O_DIRECTORY);
}

bool make_folder(int folder_fd, const std::string& name)
{
    return ::mkdirat(folder_fd, name.c_str(), 0755) == 0;
}

bool remove_entry(int folder_fd, const std::string& name)
{
    return ::unlinkat(folder_fd, name.c_str(), 0) == 0;
}

entry_info inspect_entry(int folder_fd, const std::string& name)
{
    struct stat info {};
    return ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 ? info_of(info) : entry_info{};
}

int open_flags(access_kind access)
{
    switch (access) {
    case access_kind::read:
        return O_RDONLY;
    case access_kind::write:
        return O_WRONLY;
    case access_kind::read_write:
        break;
    }
    return O_RDWR;
}

int open_existing(int root_fd, const std::string& relative, access_kind access, entry_info* found)
{
    // Non-blocking, so that a pipe swapped in never waits for a writer; the
    // descriptor is checked for being a plain file before anything moves.
    const int fd = open_beneath(root_fd, relative, open_flags(access) | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    *found = info_of(info);
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

long long folder_free_bytes(int root_fd)
{
    struct statvfs info {};
    if (::fstatvfs(root_fd, &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

bool same_file(int root_fd_1, const std::string& relative_1, int root_fd_2, const std::string& relative_2)
{
    struct stat first {};
    struct stat second {};
    const int fd_1 = open_beneath(root_fd_1, relative_1, O_PATH);
    const int fd_2 = open_beneath(root_fd_2, relative_2, O_PATH);
    const bool known = fd_1 >= 0 && fd_2 >= 0 && ::fstat(fd_1, &first) == 0 && ::fstat(fd_2, &second) == 0;
    for (int fd : {fd_1, fd_2}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return known && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// ---- Descriptors. ----

namespace {

// Reads until count bytes came, the end of the file, or an error: the
// count, -1 when an error came before anything.
long long read_all(int fd, char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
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
    return read_all(fd, static_cast<char*>(bytes), count);
}

long long write_fd(int fd, const void* bytes, std::size_t count)
{
    return write_bytes(fd, bytes, count);
}

long long seek_fd(int fd, long long offset, int whence)
{
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return static_cast<long long>(::lseek(fd, static_cast<off_t>(offset), origin));
}

long long fd_size(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool close_fd(int fd)
{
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
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    return ::futimens(fd, times) == 0;
}

}  // namespace host::dos_state
