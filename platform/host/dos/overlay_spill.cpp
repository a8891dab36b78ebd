/*
 * Keeps the bytes written during a dry run, each overlay_data holding the content of one file. An
 * object starts in memory_, its size counted in the shared in_memory; the write that would take
 * that count past the bound moves the object's whole content to a spill file, where it stays until
 * clear(). The first spill makes the folder through make_folder, which also registers its removal
 * at exit and sweeps folders left by processes that are gone. Failures come back as text in why,
 * for the caller to report.
 */
#include "platform/host/dos/overlay_spill.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/temporary_files.h"

namespace host::dos_state {

namespace {

constexpr std::size_t default_bound = std::size_t{64} << 20;
constexpr char folder_start[] = "qninst-dry-";
constexpr char file_start[] = "spill-";

std::size_t in_memory = 0;  // bytes of every overlay_data held in memory

// The spill folder, once made: its path, an open descriptor of it, and
// the process that made it (a forked child leaves it to its parent).
std::string folder_path;
int folder_fd = -1;
pid_t folder_owner = 0;
unsigned next_file = 0;
unsigned next_folder = 0;
bool removal_registered = false;

std::string reason_of(const std::string& path, int error)
{
    return path + ": " + std::strerror(error);
}

bool spill_file_name(const char* name)
{
    // The size less one leaves out the terminating NUL, so just the six characters of the prefix
    // are compared: "spill-12" matches, "spill" does not.
    return std::strncmp(name, file_start, sizeof file_start - 1) == 0;
}

// Removes a folder of ours in an open folder: the spill files left in it
// (a process killed between a file's open and its unlink), then itself.
// Anything else in it keeps it there.
void remove_folder_at(int parent_fd, const char* name)
{
    // With O_NOFOLLOW a symbolic link under this name fails to open, so nothing behind it is ever
    // deleted.
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    const uid_t me = ::geteuid();
    DIR* listing = nullptr;
    if (::fstat(fd, &info) == 0 && (info.st_uid == me || me == 0)) {
        // From here the listing owns fd and closedir closes it; fd is closed by hand only when no
        // listing came of it.
        listing = ::fdopendir(fd);
    }
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        struct stat file {};
        if (spill_file_name(entry->d_name) && ::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode)) {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
    ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

// The folders of processes provably gone, in the folder the spill folder
// is made in.
void sweep_leftovers(const std::string& base)
{
    const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    // Names are gathered first and removed after the walk, so the directory does not change under
    // readdir. The listing stays open until then because it owns the fd the removals use.
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(listing)) {
        const char* rest = nullptr;
        // After the boot field must come a dash and the six letters of mkdtemp, seven characters
        // such as "-a1B2c3". DT_UNKNOWN is let through for file systems that report no type;
        // remove_folder_at then opens directories only.
        if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) &&
            temporary_files::left_by_gone_writer(entry->d_name, folder_start, &rest) && rest[0] == '-' &&
            std::strlen(rest) == 7) {
            gone.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : gone) {
        remove_folder_at(fd, name.c_str());
    }
    ::closedir(listing);
}

void remove_own_folder()
{
    // A forked child inherits both the exit handler and folder_fd, so the process id decides
    // whether the folder is this process's to remove.
    if (folder_fd < 0 || folder_owner != ::getpid()) {
        return;
    }
    const std::size_t slash = folder_path.rfind('/');
    const std::string parent = slash == 0 ? "/" : folder_path.substr(0, slash);
    const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_fd >= 0) {
        remove_folder_at(parent_fd, folder_path.c_str() + slash + 1);
        ::close(parent_fd);
    }
    ::close(folder_fd);
    folder_fd = -1;
    folder_path.clear();
}

// Whether a host path lies in a mounted folder drive: the drive, or -1.
int drive_holding(const std::string& path)
{
    for (int number = 0; number < drive_count; ++number) {
        const std::string& root = drives[number].root;
        // The comparison is textual and needs a canonical path. The check for '/' after the root
        // keeps siblings apart: root "/mnt/c" holds "/mnt/c/tmp" but not "/mnt/cd".
        if (drives[number].mounted && !root.empty() &&
            (path == root || root == "/" ||
             (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/'))) {
            return number;
        }
    }
    return -1;
}

// The spill folder, made the first time it is needed.
bool make_folder(std::string* why)
{
    // A forked child fails this test even with folder_fd set, and goes on to make a folder of its
    // own.
    if (folder_fd >= 0 && folder_owner == ::getpid()) {
        return true;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    // Links are resolved before the drive check, or a temporary folder that is a link into a
    // mounted drive would pass it.
    char* real = ::realpath(base.c_str(), nullptr);
    if (real == nullptr) {
        *why = "the temporary folder " + reason_of(base, errno);
        return false;
    }
    const std::string canonical = real;
    std::free(real);
    const int inside = drive_holding(canonical);
    if (inside >= 0) {
        *why = "the temporary folder " + base + " is inside " + drive_name(inside) + "; set TMPDIR to a folder outside";
        return false;
    }
    unsigned long long start = 0;
    unsigned long long pid_namespace = 0;
    std::string boot;
    const bool known = temporary_files::own_identity(&start, &pid_namespace, &boot);
    std::string path = (canonical == "/" ? "" : canonical) + "/" +
                       spill_folder_start(static_cast<long>(::getpid()), ++next_folder, start, pid_namespace, boot) +
                       "XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // mkdtemp writes its letters over the X's in place, hence the writable, NUL-terminated copy.
    if (::mkdtemp(name.data()) == nullptr) {
        *why = "the temporary folder " + reason_of(base, errno);
        return false;
    }
    path = name.data();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = reason_of(path, errno);
        ::rmdir(path.c_str());
        return false;
    }
    // The shared state is set only once the folder is both made and open, so a failed attempt
    // leaves nothing half set and the next call starts over.
    folder_path = path;
    folder_fd = fd;
    folder_owner = ::getpid();
    if (!removal_registered) {
        removal_registered = std::atexit(remove_own_folder) == 0;
    }
    // Without a known identity no other process can be proven gone, so a sweep would find nothing
    // to remove.
    if (known) {
        sweep_leftovers(canonical);
    }
    return true;
}

// A new spill file, already unlinked: its descriptor, -1 with why said.
int new_spill_file(std::string* why)
{
    if (!make_folder(why)) {
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = file_start + std::to_string(++next_file);
        const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlinkat(folder_fd, name.c_str(), 0);
            return fd;
        }
        // Only a name already taken is worth another try; any other error would meet the next name
        // too.
        if (errno != EEXIST) {
            *why = reason_of(folder_path + "/" + name, errno);
            return -1;
        }
    }
    *why = reason_of(folder_path, EEXIST);
    return -1;
}

bool write_whole(int fd, long long at, const char* bytes, std::size_t count, std::string* why)
{
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, bytes, count, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes sets no errno, so it is reported as a full disk.
        if (n <= 0) {
            *why = reason_of(folder_path, n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

}  // namespace

std::size_t overlay_memory_bound()
{
    // The environment is read once, at the first call; later changes to the variable have no
    // effect.
    static const std::size_t bound = [] {
        const char* text = std::getenv("QNINST_DRY_RUN_MEMORY");
        // strtoull would accept leading blanks and a sign, turning "-1" into a huge number, so the
        // text must begin with a digit.
        if (text == nullptr || *text < '0' || *text > '9') {
            return default_bound;
        }
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (errno != 0 || *end != '\0') {
            return default_bound;
        }
        // The variable can only lower the bound: 1048576 gives 1 MiB, 134217728 still gives 64
        // MiB, and 0 sends the first byte written to a spill file.
        return static_cast<std::size_t>(std::min<unsigned long long>(value, default_bound));
    }();
    return bound;
}

// The order of the fields must stay the one temporary_files::left_by_gone_writer parses: four
// numbers, each followed by a dash, then the 32 boot digits. With those the longest result is 118
// characters, which fits the buffer.
std::string spill_folder_start(long pid, unsigned counter, unsigned long long start, unsigned long long pid_namespace,
                               const std::string& boot)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s%ld-%u-%llu-%llu-%s-", folder_start, pid, counter, start, pid_namespace,
                  boot.c_str());
    return text;
}

overlay_data::overlay_data(overlay_data&& other) noexcept
    : memory_(std::move(other.memory_)), fd_(other.fd_), size_(other.size_)
{
    // in_memory stays as it is, since the bytes only change holder. Emptying the source makes its
    // destructor subtract nothing and close nothing.
    other.memory_.clear();
    other.fd_ = -1;
    other.size_ = 0;
}

overlay_data& overlay_data::operator=(overlay_data&& other) noexcept
{
    if (this != &other) {
        // Gives back this object's own share of in_memory and its descriptor before both are
        // overwritten.
        clear();
        memory_ = std::move(other.memory_);
        fd_ = other.fd_;
        size_ = other.size_;
        other.memory_.clear();
        other.fd_ = -1;
        other.size_ = 0;
    }
    return *this;
}

overlay_data::~overlay_data()
{
    clear();
}

void overlay_data::clear()
{
    // Must come before memory_ is emptied, as its size is what is given back; the min keeps the
    // unsigned count from wrapping below zero.
    in_memory -= std::min(in_memory, memory_.size());
    memory_.clear();
    memory_.shrink_to_fit();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
}

bool overlay_data::write(long long at, const void* bytes, std::size_t count, std::string* why)
{
    if (at < 0) {
        *why = "a write before the start of a file";
        return false;
    }
    // A write inside the data leaves the length alone: with size 100, 10 bytes at 40 keep the end
    // at 100, while 10 bytes at 150 move it to 160.
    const long long end = std::max(size_, at + static_cast<long long>(count));
    if (fd_ < 0) {
        // While fd_ is negative, memory_ is exactly size_ bytes long, so this cannot go below
        // zero. It counts the gap too: in the second case above, 60 bytes.
        const std::size_t more = static_cast<std::size_t>(end) - memory_.size();
        const std::size_t bound = overlay_memory_bound();
        // With a bound of 1000 and 900 in use, 100 more bytes stay in memory and 101 spill. An
        // overwrite that adds no length always stays.
        if (more <= bound - std::min(in_memory, bound)) {
            in_memory += more;
            memory_.resize(static_cast<std::size_t>(end));
            std::memcpy(memory_.data() + at, bytes, count);
            size_ = end;
            return true;
        }
        // Beyond the bound: all of this file's data goes to a spill file.
        const int fd = new_spill_file(why);
        if (fd < 0) {
            return false;
        }
        // memory_ and fd_ are left alone until the copy is complete, so a failed spill leaves the
        // object readable as it was.
        if (!write_whole(fd, 0, memory_.data(), memory_.size(), why)) {
            ::close(fd);
            return false;
        }
        in_memory -= std::min(in_memory, memory_.size());
        memory_.clear();
        memory_.shrink_to_fit();
        fd_ = fd;
    }
    // Growing the file first makes the gap before the write read as zeros, as resize does in
    // memory.
    if (end > size_ && ::ftruncate(fd_, static_cast<off_t>(end)) != 0) {
        *why = reason_of(folder_path, errno);
        return false;
    }
    if (!write_whole(fd_, at, static_cast<const char*>(bytes), count, why)) {
        return false;
    }
    // The new length counts only after the write succeeded; after a failure reads still end at the
    // old one, though bytes within it may already be overwritten.
    size_ = end;
    return true;
}

long long overlay_data::read(long long at, void* bytes, std::size_t count) const
{
    if (at < 0) {
        return -1;
    }
    if (at >= size_) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min(static_cast<long long>(count), size_ - at));
    if (fd_ < 0) {
        std::memcpy(bytes, memory_.data() + at, n);
        return static_cast<long long>(n);
    }
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got =
            ::pread(fd_, static_cast<char*>(bytes) + done, n - done, static_cast<off_t>(at) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // The range was cut to size_ beforehand, so an early end of the file is a failure here,
        // not a short read.
        if (got <= 0) {
            return -1;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(n);
}

bool overlay_data::whole(std::string* text) const
{
    // The string has its full length before the read, so after a false result its content must not
    // be used.
    text->resize(static_cast<std::size_t>(size_));
    return size_ == 0 || read(0, text->data(), text->size()) == size_;
}

}  // namespace host::dos_state
