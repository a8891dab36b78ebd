#include "platform/host/dos/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/host/dos/temporary_files.h"

namespace host {

long long write_bytes(int fd, const void* bytes, std::size_t count, long long offset)
{
    const char* at = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            offset < 0 ? ::write(fd, at + done, count - done)
                       : ::pwrite(fd, at + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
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

namespace {

// Gives the new file the owner and bits of the plain file it replaces, or
// the bits asked for a new one.
void set_permissions(int folder_fd, const std::string& name, int fd, const replace_mode& mode)
{
    const unsigned write_bits = mode.without_write ? 0222 : 0;
    struct stat old {};
    if (mode.keep_old && ::fstatat(folder_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        // Only root may give a file away; for anyone else the file stays theirs.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // the new file keeps the writer as its owner
        }
        ::fchmod(fd, old.st_mode & 07777 & ~write_bits);
    } else if (write_bits != 0) {
        ::fchmod(fd, static_cast<mode_t>(mode.permissions & ~write_bits));
    }
}

// Swaps a link in the way out for the temporary file: the link then stands
// under the temporary's name and goes. Anything else found there (a file
// that took the link's place meanwhile) is swapped back, never lost.
bool replace_link(int folder_fd, const std::string& temporary, const std::string& name)
{
    if (::renameat2(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_EXCHANGE) != 0) {
        return false;
    }
    struct stat info {};
    if (::fstatat(folder_fd, temporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
        ::unlinkat(folder_fd, temporary.c_str(), 0);
        return true;
    }
    ::renameat2(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_EXCHANGE);
    errno = EEXIST;
    return false;
}

bool rename_over(int folder_fd, const std::string& temporary, const std::string& name, replace_kind kind)
{
    if (kind == replace_kind::any) {
        return ::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) == 0;
    }
    if (::renameat2(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return kind == replace_kind::absent_or_link && replace_link(folder_fd, temporary, name);
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link never
    // replaces an entry either.
    if (::linkat(folder_fd, temporary.c_str(), folder_fd, name.c_str(), 0) != 0) {
        return false;
    }
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return true;
}

// Folders that took a new name and are not synced yet: a descriptor of
// each, known by device and inode.
struct written_folder {
    int fd;
    dev_t device;
    ino_t inode;
};
constexpr std::size_t most_written_folders = 16;
std::vector<written_folder> written_folders;

void folder_written(int folder_fd)
{
    struct stat info {};
    if (::fstat(folder_fd, &info) != 0) {
        ::fsync(folder_fd);
        return;
    }
    for (const written_folder& folder : written_folders) {
        if (folder.device == info.st_dev && folder.inode == info.st_ino) {
            return;
        }
    }
    if (written_folders.size() == most_written_folders) {
        sync_written_folders();
    }
    const int fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        ::fsync(folder_fd);
        return;
    }
    written_folders.push_back(written_folder{fd, info.st_dev, info.st_ino});
}

}  // namespace

void sync_written_folders()
{
    for (const written_folder& folder : written_folders) {
        ::fsync(folder.fd);
        ::close(folder.fd);
    }
    written_folders.clear();
}

replacing_file::replacing_file(replacing_file&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      sync_folder_later_(other.sync_folder_later_)
{
    other.temporary_.clear();
}

replacing_file& replacing_file::operator=(replacing_file&& other) noexcept
{
    if (this != &other) {
        abandon();
        folder_fd_ = std::exchange(other.folder_fd_, -1);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        sync_folder_later_ = other.sync_folder_later_;
        other.temporary_.clear();
    }
    return *this;
}

replacing_file::~replacing_file()
{
    abandon();
}

bool replacing_file::open(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0) {
        abandon();
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const replace_mode mode{O_WRONLY, 0666u & ~static_cast<unsigned>(mask), true, false, false};
    const bool opened = open_at(folder_fd, slash == std::string::npos ? path : path.substr(slash + 1), mode);
    const int saved = errno;
    ::close(folder_fd);
    errno = saved;
    return opened;
}

bool replacing_file::open_at(int folder_fd, const std::string& name, const replace_mode& mode)
{
    abandon();
    // Readable: a folder opened as a path only cannot be synced. A folder
    // that may be written but not read is used as it was opened, unsynced.
    folder_fd_ = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
        folder_fd_ = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    }
    if (folder_fd_ < 0) {
        return false;
    }
    fd_ = temporary_files::create(folder_fd_, mode.access, mode.permissions, &temporary_);
    if (fd_ < 0) {
        const int saved = errno;
        abandon();
        errno = saved;
        return false;
    }
    name_ = name;
    sync_folder_later_ = mode.sync_folder_later;
    set_permissions(folder_fd_, name_, fd_, mode);
    return true;
}

long long replacing_file::write_some(const void* bytes, std::size_t count)
{
    return fd_ < 0 ? -1 : write_bytes(fd_, bytes, count);
}

bool replacing_file::write(const std::uint8_t* bytes, std::size_t count)
{
    return write_some(bytes, count) == static_cast<long long>(count);
}

bool replacing_file::write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    return fd_ >= 0 && write_bytes(fd_, bytes, count, static_cast<long long>(offset)) == static_cast<long long>(count);
}

bool replacing_file::commit(replace_kind kind)
{
    if (fd_ < 0) {
        return false;
    }
    // On the disk before it takes the name: a crash or a power cut just
    // after the rename leaves the new file whole, not an empty one.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0 && synced;
    fd_ = -1;
    if (!closed || !rename_over(folder_fd_, temporary_, name_, kind)) {
        const int saved = errno;
        abandon();
        errno = saved;
        return false;
    }
    temporary_.clear();
    // The new name on the disk too, now or with the others at the end of
    // the run. The file is in place whatever the sync says; a folder that
    // cannot be synced keeps it until the host writes it out.
    if (sync_folder_later_) {
        folder_written(folder_fd_);
    } else {
        ::fsync(folder_fd_);
    }
    ::close(folder_fd_);
    folder_fd_ = -1;
    return true;
}

void replacing_file::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty() && folder_fd_ >= 0) {
        ::unlinkat(folder_fd_, temporary_.c_str(), 0);
    }
    temporary_.clear();
    if (folder_fd_ >= 0) {
        ::close(folder_fd_);
        folder_fd_ = -1;
    }
}

}  // namespace host
