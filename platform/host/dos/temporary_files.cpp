#include "platform/host/dos/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace host::temporary_files {

namespace {

constexpr char prefix[] = ".qn-";
constexpr char suffix[] = ".tmp";
constexpr std::size_t boot_digits = 32;

struct identity {
    bool known;
    unsigned long long start;
    unsigned long long pid_namespace;
    std::string boot;
};

struct folder_key {
    dev_t device;
    ino_t inode;
};

// qnpack packs the members of a distribution in threads at once, each
// making its temporary: the state below is taken under this lock.
std::mutex state_lock;
unsigned counter = 0;
pid_t identity_pid = 0;  // whose identity own holds: a forked child reads its own
identity own{};
std::vector<folder_key> cleaned;

// The whole text of a small /proc file, "" when it cannot be read.
std::string read_small(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n <= 0 ? "" : std::string(text, static_cast<std::size_t>(n));
}

// Decimal digits only, no sign, no blanks: the value and where they end.
bool parse_number(const char* text, unsigned long long* value, const char** end)
{
    unsigned long long result = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (result > (~0ULL - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    *value = result;
    *end = p;
    return p != text;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot:
// false when the process is not there. The command name (field 2) may
// hold blanks and parentheses, so counting starts after its last ')'.
bool start_time_of(long pid, unsigned long long* start, bool* unknown)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Not there: gone. Anything else (a /proc that hides it): unsure.
        *unknown = errno != ENOENT && errno != ESRCH;
        return false;
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    *unknown = n <= 0;
    if (n <= 0) {
        return false;
    }
    text[n] = '\0';
    const char* p = std::strrchr(text, ')');
    for (int field = 2; p != nullptr && field < 22; ++field) {
        p = std::strchr(p + 1, ' ');
    }
    const char* end = nullptr;
    if (p == nullptr || !parse_number(p + 1, start, &end)) {
        *unknown = true;
        return false;
    }
    return true;
}

const identity& own_fields()
{
    if (identity_pid != ::getpid()) {
        identity_pid = ::getpid();
        own = identity{};
        std::string boot;
        for (char c : read_small("/proc/sys/kernel/random/boot_id")) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
                boot += c;
            }
        }
        struct stat ns {};
        bool unknown = false;
        own.known = boot.size() == boot_digits && ::stat("/proc/self/ns/pid", &ns) == 0 &&
                    start_time_of(static_cast<long>(::getpid()), &own.start, &unknown);
        own.pid_namespace = static_cast<unsigned long long>(ns.st_ino);
        own.boot = own.known ? boot : std::string(boot_digits, '0');
    }
    return own;
}

struct name_fields {
    long pid;
    unsigned long long start;
    unsigned long long pid_namespace;
    std::string boot;
};

// The fields of a name that starts with start and then has ours, and
// where they end; false for any other name.
bool parse_fields(const char* name, const char* start, name_fields* out, const char** rest)
{
    const std::size_t length = std::strlen(start);
    if (std::strncmp(name, start, length) != 0) {
        return false;
    }
    const char* p = name + length;
    unsigned long long numbers[4]{};
    for (unsigned long long& number : numbers) {
        const char* end = nullptr;
        if (!parse_number(p, &number, &end) || *end != '-') {
            return false;
        }
        p = end + 1;
    }
    std::string boot;
    for (; (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'); ++p) {
        boot += *p;
    }
    if (numbers[0] == 0 || numbers[0] > 0x7fffffffULL || boot.size() != boot_digits) {
        return false;
    }
    *out = name_fields{static_cast<long>(numbers[0]), numbers[2], numbers[3], boot};
    *rest = p;
    return true;
}

// The fields of a name in exactly our form, false for any other name.
bool parse_name(const char* name, name_fields* out)
{
    const char* rest = nullptr;
    return parse_fields(name, prefix, out, &rest) && std::strcmp(rest, suffix) == 0;
}

// The writer named is provably gone: this boot, this PID namespace, and no
// process with its id and start time.
bool writer_gone(const name_fields& fields)
{
    const identity& me = own_fields();
    if (!me.known || fields.boot != me.boot || fields.pid_namespace != me.pid_namespace) {
        return false;
    }
    unsigned long long start = 0;
    bool unknown = false;
    const bool running = start_time_of(fields.pid, &start, &unknown);
    return !unknown && (!running || start != fields.start);
}

// Removes one leftover when the file itself agrees: a plain file with one
// link, ours, and nobody's lock on it; the lock is held while it goes.
void remove_if_ours(int folder_fd, const char* name)
{
    const int fd = ::openat(folder_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    struct stat entry {};
    const uid_t me = ::geteuid();
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && (info.st_uid == me || me == 0) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(folder_fd, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        entry.st_dev == info.st_dev && entry.st_ino == info.st_ino) {
        ::unlinkat(folder_fd, name, 0);
    }
    ::close(fd);
}

// The leftovers of one folder, the first time this process writes in it.
void clean_up_once(int folder_fd)
{
    struct stat folder {};
    if (!own_fields().known || ::fstat(folder_fd, &folder) != 0) {
        return;
    }
    for (const folder_key& key : cleaned) {
        if (key.device == folder.st_dev && key.inode == folder.st_ino) {
            return;
        }
    }
    cleaned.push_back(folder_key{folder.st_dev, folder.st_ino});
    const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (listing == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    const int saved = errno;
    while (const dirent* entry = ::readdir(listing)) {
        name_fields fields{};
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && parse_name(entry->d_name, &fields) &&
            writer_gone(fields)) {
            remove_if_ours(fd, entry->d_name);
        }
    }
    ::closedir(listing);
    errno = saved;
}

}  // namespace

std::string name_for(long pid, unsigned number, unsigned long long start, unsigned long long pid_namespace,
                     const std::string& boot)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s%ld-%u-%llu-%llu-%s%s", prefix, pid, number, start, pid_namespace, boot.c_str(),
                  suffix);
    return text;
}

bool own_identity(unsigned long long* start, unsigned long long* pid_namespace, std::string* boot)
{
    const std::lock_guard<std::mutex> hold(state_lock);
    const identity& me = own_fields();
    *start = me.start;
    *pid_namespace = me.pid_namespace;
    *boot = me.boot;
    return me.known;
}

int create(int folder_fd, int flags, unsigned permissions, std::string* name)
{
    const std::lock_guard<std::mutex> hold(state_lock);
    const identity& me = own_fields();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string text =
            name_for(static_cast<long>(::getpid()), ++counter, me.start, me.pid_namespace, me.boot);
        const int fd = ::openat(folder_fd, text.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                static_cast<mode_t>(permissions));
        if (fd >= 0) {
            // The owner-write bit is the DOS read-only attribute: set it
            // exactly, whatever the process's umask. The lock says the
            // writer lives to anyone cleaning up; a file system without
            // locks leaves the other proofs.
            ::fchmod(fd, static_cast<mode_t>(permissions));
            ::flock(fd, LOCK_EX | LOCK_NB);
            *name = text;
            // Only now is the folder known to be one we write in.
            clean_up_once(folder_fd);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool left_by_gone_writer(const char* name, const char* start, const char** rest)
{
    const std::lock_guard<std::mutex> hold(state_lock);
    name_fields fields{};
    return parse_fields(name, start, &fields, rest) && writer_gone(fields);
}

void reset()
{
    const std::lock_guard<std::mutex> hold(state_lock);
    cleaned.clear();
    identity_pid = 0;
}

}  // namespace host::temporary_files
