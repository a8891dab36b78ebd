// The redo journal of an image drive: the order of writes and syncs that
// makes a commit one step, and the checks that a journal found at mount
// passes before it is replayed.
#include "platform/host/image/image_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host::image_journal {

namespace {

constexpr char magic[8] = {'Q', 'N', 'J', 'O', 'U', 'R', 'N', 'L'};
constexpr std::uint32_t version = 1;
constexpr std::size_t header_bytes = 32;
constexpr std::size_t change_header_bytes = 12;
constexpr std::size_t trailer_bytes = 4;

// CRC-32, reflected, polynomial EDB88320h, starting from all ones and
// inverted at the end.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t count)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        c = crc_table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void put(std::vector<std::uint8_t>* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i) & 0xFF));
    }
}

std::uint64_t get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | in[at + static_cast<std::size_t>(i)];
    }
    return value;
}

std::string system_error(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The folder an image is in and the journal's name there.
struct place {
    std::string folder;
    std::string name;
};

place place_of(const std::string& image_path)
{
    const std::string journal = journal_path(image_path);
    const std::size_t slash = journal.find_last_of('/');
    if (slash == std::string::npos) {
        return {".", journal};
    }
    return {slash == 0 ? "/" : journal.substr(0, slash), journal.substr(slash + 1)};
}

// A descriptor of a folder, for syncing it and for naming the journal in
// it: closed when it goes.
class folder_fd {
public:
    explicit folder_fd(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~folder_fd()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    folder_fd(const folder_fd&) = delete;
    folder_fd& operator=(const folder_fd&) = delete;
    int get() const
    {
        return fd_;
    }

private:
    int fd_;
};

// The folders whose journal was removed without a sync since: synced by
// finish(), and as the program ends. A fixed table of descriptors, so that
// the sync at exit needs nothing that may be gone by then.
constexpr std::size_t most_unsynced_folders = 8;
int unsynced_folders[most_unsynced_folders];
std::size_t unsynced_count = 0;

void sync_unsynced_folders()
{
    for (std::size_t i = 0; i < unsynced_count; ++i) {
        ::fsync(unsynced_folders[i]);
        ::close(unsynced_folders[i]);
    }
    unsynced_count = 0;
}

// Keeps the folder's sync for later.
void sync_later(int folder)
{
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        ::fsync(folder);
        return;
    }
    for (std::size_t i = 0; i < unsynced_count; ++i) {
        struct stat known {};
        if (::fstat(unsynced_folders[i], &known) == 0 && known.st_dev == info.st_dev && known.st_ino == info.st_ino) {
            return;
        }
    }
    static const bool at_exit = std::atexit(sync_unsynced_folders) == 0;
    const int kept = at_exit && unsynced_count < most_unsynced_folders ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0) : -1;
    if (kept < 0) {
        ::fsync(folder);
        return;
    }
    unsynced_folders[unsynced_count++] = kept;
}

bool image_size(int image_fd, std::uint64_t* size, std::string* error)
{
    struct stat info {};
    if (::fstat(image_fd, &info) != 0) {
        *error = system_error("cannot read the image's size");
        return false;
    }
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool apply(int image_fd, const std::vector<change>& changes, std::string* error)
{
    for (const change& c : changes) {
        if (!write_all(image_fd, c.bytes.data(), c.bytes.size(), c.offset)) {
            *error = system_error("cannot write the image");
            return false;
        }
    }
    if (::fdatasync(image_fd) != 0) {
        *error = system_error("cannot sync the image");
        return false;
    }
    return true;
}

// The journal's bytes; false when the changes do not fit the image or the
// journal's limit.
bool encode(std::uint64_t size, const std::vector<change>& changes, std::vector<std::uint8_t>* out, std::string* error)
{
    std::uint64_t total = header_bytes + trailer_bytes;
    for (const change& c : changes) {
        if (c.offset > size || c.bytes.size() > size - c.offset) {
            *error = "a change to offset " + std::to_string(c.offset) + " passes the end of the image";
            return false;
        }
        total += change_header_bytes + c.bytes.size();
        if (total > max_journal_bytes) {
            *error = "the changes of one step pass the journal's limit";
            return false;
        }
    }
    out->clear();
    out->reserve(static_cast<std::size_t>(total));
    out->insert(out->end(), magic, magic + sizeof magic);
    put(out, version, 4);
    put(out, changes.size(), 4);
    put(out, size, 8);
    put(out, total, 8);
    for (const change& c : changes) {
        put(out, c.offset, 8);
        put(out, c.bytes.size(), 4);
        out->insert(out->end(), c.bytes.begin(), c.bytes.end());
    }
    put(out, crc32(out->data(), out->size()), 4);
    return true;
}

// What a journal file holds.
enum class found { whole, damaged, foreign };

// Reads a journal: whole (its changes in *changes) when its framing and
// checksum hold and every change lies inside an image of the size it names,
// which is *journal_size; foreign when whole but the image has another size;
// damaged otherwise.
found decode(const std::vector<std::uint8_t>& in, std::uint64_t size, std::vector<change>* changes,
             std::uint64_t* journal_size)
{
    if (in.size() < header_bytes + trailer_bytes || in.size() > max_journal_bytes ||
        std::memcmp(in.data(), magic, sizeof magic) != 0 || get(in, 8, 4) != version || get(in, 24, 8) != in.size()) {
        return found::damaged;
    }
    const std::size_t body = in.size() - trailer_bytes;
    if (get(in, body, 4) != crc32(in.data(), body)) {
        return found::damaged;
    }
    const std::uint64_t count = get(in, 12, 4);
    *journal_size = get(in, 16, 8);
    changes->clear();
    std::size_t at = header_bytes;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (body - at < change_header_bytes) {
            return found::damaged;
        }
        const std::uint64_t offset = get(in, at, 8);
        const std::uint64_t length = get(in, at + 8, 4);
        at += change_header_bytes;
        if (length > body - at || offset > *journal_size || length > *journal_size - offset) {
            return found::damaged;
        }
        changes->push_back({offset, std::vector<std::uint8_t>(in.begin() + static_cast<std::ptrdiff_t>(at),
                                                              in.begin() + static_cast<std::ptrdiff_t>(at + length))});
        at += static_cast<std::size_t>(length);
    }
    if (at != body) {
        return found::damaged;
    }
    return *journal_size == size ? found::whole : found::foreign;
}

// Reads what the open journal holds, up to one byte past the limit.
bool read_journal(int fd, std::vector<std::uint8_t>* out, std::string* error)
{
    out->clear();
    std::uint8_t piece[65536];
    while (out->size() <= max_journal_bytes) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = system_error("cannot read the journal");
            return false;
        }
        if (got == 0) {
            break;
        }
        out->insert(out->end(), piece, piece + got);
    }
    return true;
}

}  // namespace

bool write_all(int fd, const void* data, std::size_t count, std::uint64_t offset)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put_count = ::pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put_count < 0 && errno == EINTR) {
            continue;
        }
        if (put_count <= 0) {
            if (put_count == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(put_count);
    }
    return true;
}

std::string journal_path(const std::string& image_path)
{
    // Beside the image itself, whatever link named it: one image, one
    // journal, so that a mount through another name still finds it.
    char* real = ::realpath(image_path.c_str(), nullptr);
    const std::string image = real != nullptr ? real : image_path;
    std::free(real);
    return image + ".qnj";
}

bool commit(int image_fd, const std::string& image_path, const std::vector<change>& changes, std::string* error)
{
    if (changes.empty()) {
        return true;
    }
    std::uint64_t size = 0;
    std::vector<std::uint8_t> journal;
    if (!image_size(image_fd, &size, error) || !encode(size, changes, &journal, error)) {
        return false;
    }
    // The file data that the changes link must be on the disk first.
    if (::fdatasync(image_fd) != 0) {
        *error = system_error("cannot sync the image");
        return false;
    }
    const place where = place_of(image_path);
    const folder_fd folder(where.folder);
    if (folder.get() < 0) {
        *error = system_error(("cannot open the folder " + where.folder).c_str());
        return false;
    }
    struct stat image_info {};
    const mode_t mode = ::fstat(image_fd, &image_info) == 0 ? (image_info.st_mode & 0666) | 0600 : 0600;
    const int fd =
        ::openat(folder.get(), where.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = errno == EEXIST ? "a journal is already beside the image: " + journal_path(image_path)
                                 : system_error(("cannot create " + journal_path(image_path)).c_str());
        return false;
    }
    const bool written = write_all(fd, journal.data(), journal.size(), 0) && ::fdatasync(fd) == 0;
    const std::string why = written ? "" : system_error(("cannot write " + journal_path(image_path)).c_str());
    ::close(fd);
    if (!written || ::fsync(folder.get()) != 0) {
        // Nothing was written in place: the journal goes, the image is as
        // it was.
        *error = written ? system_error(("cannot sync the folder " + where.folder).c_str()) : why;
        ::unlinkat(folder.get(), where.name.c_str(), 0);
        return false;
    }
    if (!apply(image_fd, changes, error)) {
        // The journal stays: recovery replays it.
        return false;
    }
    if (::unlinkat(folder.get(), where.name.c_str(), 0) != 0) {
        *error = system_error(("cannot remove " + journal_path(image_path)).c_str());
        return false;
    }
    sync_later(folder.get());
    return true;
}

bool recover(int image_fd, const std::string& image_path, bool writable, std::string* error)
{
    const std::string path = journal_path(image_path);
    const place where = place_of(image_path);
    const folder_fd folder(where.folder);
    if (folder.get() < 0) {
        *error = system_error(("cannot open the folder " + where.folder).c_str());
        return false;
    }
    // O_NONBLOCK: a pipe in the journal's place is not waited on.
    const int fd = ::openat(folder.get(), where.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        return true;
    }
    if (fd < 0) {
        *error = errno == ELOOP ? path + " is a symbolic link, not a journal; move it away"
                                : system_error(("cannot open " + path).c_str());
        return false;
    }
    struct stat info {};
    std::vector<std::uint8_t> bytes;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        *error = system_error(("cannot read " + path).c_str());
    } else if (!S_ISREG(info.st_mode)) {
        *error = path + " is not a regular file, so not a journal; move it away";
        ok = false;
    } else {
        ok = read_journal(fd, &bytes, error);
    }
    ::close(fd);
    std::uint64_t size = 0;
    if (!ok || !image_size(image_fd, &size, error)) {
        return false;
    }
    std::vector<change> changes;
    std::uint64_t journal_size = 0;
    switch (decode(bytes, size, &changes, &journal_size)) {
    case found::foreign:
        *error = path + " was written for an image of " + std::to_string(journal_size) + " bytes, not " +
                 std::to_string(size) + ": not replayed; remove it if it belongs to no image";
        return false;
    case found::whole:
        if (!writable) {
            *error = "left midway through a change, whose journal " + path +
                     " is beside it: mount it with ,rw once to complete the change";
            return false;
        }
        if (!apply(image_fd, changes, error)) {
            return false;
        }
        break;
    case found::damaged:
        // Torn: it never was in effect.
        if (!writable) {
            return true;
        }
        break;
    }
    if (::unlinkat(folder.get(), where.name.c_str(), 0) != 0 || ::fsync(folder.get()) != 0) {
        *error = system_error(("cannot remove " + path).c_str());
        return false;
    }
    return true;
}

void finish(const std::string& /*image_path*/)
{
    sync_unsynced_folders();
}

}  // namespace host::image_journal
