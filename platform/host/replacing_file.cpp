/*
 * Gathers bytes in a temporary file and renames it over the target at the end. open() must succeed
 * first; it keeps the descriptor and both names, and the two write methods then share one loop.
 * commit() and abandon() both leave the descriptor at -1 and the temporary name empty, so the
 * destructor's abandon() does nothing after either.
 */
#include "platform/host/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace host {

namespace {

bool write_all(int fd, const std::uint8_t* bytes, std::size_t count, off_t offset, bool at_offset)
{
    while (count > 0) {
        const ssize_t n = at_offset ? ::pwrite(fd, bytes, count, offset) : ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 counts as failure too, since the loop would otherwise make no progress.
        if (n <= 0) {
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

replacing_file::~replacing_file()
{
    abandon();
}

bool replacing_file::open(const std::string& path)
{
    abandon();
    target_ = path;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // The same folder keeps both names on one file system, which rename() needs.
    std::string name = folder + ".qnpack-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        return false;
    }
    temporary_ = name;
    // A replaced file keeps its permission bits; a new one gets the usual
    // bits for a new file.
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(path.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // umask() can be read only by setting it, hence the second call. With a mask of 022, 0666
        // becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd_, mode);
    return true;
}

bool replacing_file::write(const std::uint8_t* bytes, std::size_t count)
{
    return fd_ >= 0 && write_all(fd_, bytes, count, 0, false);
}

bool replacing_file::write_at(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    // pwrite() leaves the file position alone, so a later write() still appends at the end.
    return fd_ >= 0 && write_all(fd_, bytes, count, static_cast<off_t>(offset), true);
}

bool replacing_file::commit()
{
    if (fd_ < 0) {
        return false;
    }
    // On the disk before it takes the name: a crash just after the rename
    // leaves the new file whole, not an empty one.
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0 && synced;
    fd_ = -1;
    if (!closed || std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void replacing_file::abandon()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace host
