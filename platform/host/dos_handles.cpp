// Handle-level files: open, read, write, close and length, over host file
// descriptors, with the read-only attribute enforced here (the host's
// permission bits do not stop a process running as root) and the growth of
// files charged to their drive's free space. An open that writes a file
// from its start writes a temporary file beside it, which close puts in
// its place once every write went through whole.
#include <utility>

#include "platform/host.h"
#include "platform/host/dos_image_drives.h"
#include "platform/host/dos_state.h"

namespace host {

namespace {

// A read error made for a test: armed with the bytes still to be read
// well (< 0: none), then struck on one handle, whose reads fail from there
// on; files opened later read well.
long long read_bytes_left = -1;
int failing_handle = -1;

}  // namespace

void fail_reads_after(long long bytes)
{
    read_bytes_left = bytes < 0 ? -1 : bytes;
    failing_handle = -1;
}

}  // namespace host

namespace host::dos_state {

handle handles[handle_count];

handle* find_handle(int number)
{
    if (number < first_free_handle || number >= handle_count || !handles[number].open) {
        return nullptr;
    }
    return &handles[number];
}

void give_back(int drive_number, long long bytes)
{
    drive& d = drives[drive_number];
    if (d.free_left >= 0 && bytes > 0) {
        d.free_left += bytes;
    }
}

void take(int drive_number, long long bytes)
{
    // Below 0 would read as unlimited.
    drive& d = drives[drive_number];
    if (d.free_left >= 0 && bytes > 0) {
        d.free_left = d.free_left > bytes ? d.free_left - bytes : 0;
    }
}

long write_counted(handle* entry, const void* bytes, std::size_t count)
{
    drive& d = drives[entry->drive];
    std::size_t allowed = count;
    long long at = entry->position;
    long long size = entry->size;
    if (d.free_left >= 0) {
        if (!entry->replacing) {
            // A file written in place may be open through another handle too:
            // its size is asked of the host.
            at = seek_fd(entry->fd, 0, 1);
            size = fd_size(entry->fd);
            if (at < 0 || size < 0) {
                entry->failed = true;
                return -1;
            }
        }
        // The file may end at most free_left bytes beyond its present end.
        const long long room = size + d.free_left - at;
        if (room <= 0) {
            allowed = 0;
        } else if (static_cast<unsigned long long>(room) < count) {
            allowed = static_cast<std::size_t>(room);
        }
    }
    long long done = 0;
    if (allowed > 0) {
        done = entry->replacing ? entry->writer.write_some(bytes, allowed) : write_fd(entry->fd, bytes, allowed);
    }
    if (done > 0) {
        if (at + done > size) {
            take(entry->drive, at + done - size);
        }
        entry->position = at + done;
        if (entry->position > entry->size) {
            entry->size = entry->position;
        }
    }
    if (done < static_cast<long long>(count)) {
        entry->failed = true;
    }
    return static_cast<long>(done);
}

long long seek_handle(handle* entry, long long offset, int whence)
{
    const long long moved = seek_fd(entry->fd, offset, whence);
    if (moved >= 0) {
        entry->position = moved;
    }
    return moved;
}

namespace {

// Ends a replacing handle without replacing: the temporary file goes, and
// the drive's space is as before the open.
void drop_temporary(handle* entry)
{
    entry->writer.abandon();
    entry->fd = -1;
    // size is the temporary file's, kept by every write through the handle.
    give_back(entry->drive, entry->size);
    take(entry->drive, entry->given_back);
}

}  // namespace

int close_handle(int number)
{
    handle* entry = find_handle(number);
    if (entry == nullptr) {
        return -1;
    }
    entry->open = false;
    if (number == host::failing_handle) {
        host::failing_handle = -1;
    }
    const bool stamped = !entry->stamped || set_host_file_time(entry->fd, entry->stamp) == 0;
    if (!entry->replacing) {
        return close_fd(entry->fd) && stamped ? 0 : -1;
    }
    if (entry->failed || !stamped || !entry->writer.commit(entry->in_the_way)) {
        drop_temporary(entry);
        return -1;
    }
    entry->fd = -1;
    return 0;
}

int discard_handle(int number)
{
    handle* entry = find_handle(number);
    if (entry == nullptr) {
        return -1;
    }
    entry->open = false;
    if (!entry->replacing) {
        return close_fd(entry->fd) ? 0 : -1;
    }
    drop_temporary(entry);
    return 0;
}

namespace {

int free_slot()
{
    for (int number = first_free_handle; number < handle_count; ++number) {
        if (!handles[number].open) {
            return number;
        }
    }
    return -1;
}

access_kind access_of(int access)
{
    if ((access & dos::open_read_write) != 0) {
        return access_kind::read_write;
    }
    return (access & dos::open_write_only) != 0 ? access_kind::write : access_kind::read;
}

// Opens a file to be written from its start: a temporary file in the
// destination's folder, which close puts in its place. Charges nothing yet
// and gives the old file's bytes back, as the truncation would.
bool open_replacement(const resolved& place, int access, unsigned mode, handle* entry)
{
    const bool without_write = (mode & dos::mode_write) == 0;
    if (place.exists) {
        // The file as it is: a plain file, writable to DOS.
        const entry_info existing = inspect_beneath(drives[place.drive].root_fd, place.target, true);
        if (!existing.is_regular || !existing.owner_write) {
            return false;
        }
    }
    const int folder_fd = open_folder(drives[place.drive].root_fd, place.folder);
    if (folder_fd < 0) {
        return false;
    }
    // What the close replaces is the entry: a link's own bytes come back,
    // never those of the file it leads to.
    const entry_info in_way = inspect_entry(folder_fd, place.entry);
    const long long old_size = in_way.is_regular || in_way.is_link ? in_way.size : 0;
    // The folders are synced once each as the run ends.
    const host::replace_mode how{open_flags(access_of(access)), without_write ? 0444u : 0644u, place.exists,
                                 without_write, true};
    const bool opened = entry->writer.open_at(folder_fd, place.entry, how);
    close_fd(folder_fd);
    if (!opened) {
        return false;
    }
    entry->fd = entry->writer.fd();
    entry->replacing = true;
    if ((access & dos::open_exclusive) == 0) {
        entry->in_the_way = host::replace_kind::any;
    } else {
        entry->in_the_way =
            !place.exists && in_way.is_link ? host::replace_kind::absent_or_link : host::replace_kind::absent;
    }
    entry->given_back = old_size;
    give_back(place.drive, old_size);
    return true;
}

// Opens a file that is there for reading or writing in place.
bool open_in_place(const resolved& place, int access, handle* entry)
{
    const access_kind kind = access_of(access);
    entry_info found{};
    entry->fd = open_existing(drives[place.drive].root_fd, place.target, kind, &found);
    if (entry->fd >= 0 && kind != access_kind::read && !found.owner_write) {
        close_fd(entry->fd);
        entry->fd = -1;
    }
    return entry->fd >= 0;
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

int open(const char* path, int access, unsigned mode)
{
    const int number = free_slot();
    resolved place{};
    if (number < 0 || !resolve(path, &place) || place.is_directory || place.names.empty()) {
        return -1;
    }
    const bool create = (access & open_create) != 0;
    if (place.exists ? create && (access & open_exclusive) != 0 : !create) {
        return -1;
    }
    handle entry{};
    entry.fd = -1;
    const bool from_start = !place.exists || (access & open_truncate) != 0;
    if (image_drive(place.drive)) {
        // An image drive is read only: only reading an existing file opens.
        entry.fd = image_open(place, access);
        if (entry.fd < 0) {
            return -1;
        }
    } else if (!(from_start ? open_replacement(place, access, mode, &entry) : open_in_place(place, access, &entry))) {
        return -1;
    }
    const access_kind kind = access_of(access);
    entry.open = true;
    entry.drive = place.drive;
    entry.can_read = kind != access_kind::write;
    entry.can_write = kind != access_kind::read;
    handles[number] = std::move(entry);
    return number;
}

int _read(int number, void* buffer, unsigned count)
{
    handle* entry = find_handle(number);
    if (entry == nullptr || !entry->can_read || (buffer == nullptr && count > 0)) {
        return -1;
    }
    if (number == host::failing_handle) {
        return -1;
    }
    if (host::read_bytes_left == 0 && count > 0) {
        host::failing_handle = number;
        host::read_bytes_left = -1;
        return -1;
    }
    if (host::read_bytes_left > 0 && count > host::read_bytes_left) {
        count = static_cast<unsigned>(host::read_bytes_left);
    }
    const long long n = read_fd(entry->fd, buffer, count);
    if (n > 0) {
        entry->position += n;
        if (host::read_bytes_left > 0) {
            host::read_bytes_left -= n;
        }
    }
    return static_cast<int>(n);
}

int _write(int number, const void* buffer, unsigned count)
{
    handle* entry = find_handle(number);
    if (entry == nullptr || !entry->can_write || (buffer == nullptr && count > 0)) {
        return -1;
    }
    // DOS truncates a file on a write of no bytes; no caller here means
    // that, so nothing happens.
    if (count == 0) {
        return 0;
    }
    return static_cast<int>(write_counted(entry, buffer, count));
}

int close(int number)
{
    return close_handle(number);
}

long filelength(int number)
{
    handle* entry = find_handle(number);
    return entry == nullptr ? -1 : static_cast<long>(fd_size(entry->fd));
}

}  // namespace dos

namespace dos {

int discard(int number)
{
    return host::dos_state::discard_handle(number);
}

}  // namespace dos
