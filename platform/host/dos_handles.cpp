// Handle-level files: open, read, write, close and length, over host file
// descriptors, with the read-only attribute enforced here (the host's
// permission bits do not stop a process running as root) and the growth of
// files charged to their drive's free space.
#include "platform/host/dos_image_drives.h"
#include "platform/host/dos_state.h"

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

long write_counted(handle* entry, const void* bytes, std::size_t count)
{
    const long long at = seek_fd(entry->fd, 0, 1);
    const long long size = fd_size(entry->fd);
    if (at < 0 || size < 0) {
        return -1;
    }
    drive& d = drives[entry->drive];
    std::size_t allowed = count;
    if (d.free_left >= 0) {
        // The file may end at most free_left bytes beyond its present end.
        const long long room = size + d.free_left - at;
        if (room <= 0) {
            allowed = 0;
        } else if (static_cast<unsigned long long>(room) < count) {
            allowed = static_cast<std::size_t>(room);
        }
    }
    if (allowed == 0) {
        return 0;
    }
    const long long done = write_fd(entry->fd, bytes, allowed);
    if (done > 0 && d.free_left >= 0 && at + done > size) {
        d.free_left -= at + done - size;
    }
    return static_cast<long>(done);
}

int close_handle(int number)
{
    handle* entry = find_handle(number);
    if (entry == nullptr) {
        return -1;
    }
    if (entry->stamped) {
        set_host_file_time(entry->fd, entry->stamp);
    }
    entry->open = false;
    return close_fd(entry->fd) ? 0 : -1;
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

// The host descriptor for an open call, -1 when DOS would refuse it.
int open_host_file(const resolved& place, int access, unsigned mode)
{
    const access_kind kind = access_of(access);
    const bool truncate = (access & dos::open_truncate) != 0;
    if (!place.exists) {
        return (access & dos::open_create) == 0 ? -1 : create_new(place.host, kind, (mode & dos::mode_write) == 0);
    }
    if ((access & dos::open_create) != 0 && (access & dos::open_exclusive) != 0) {
        return -1;
    }
    // A pipe or device in a host folder is no DOS file: opening a pipe
    // would wait for a writer for ever.
    const entry_info existing = inspect(place.host, true);
    if (!existing.is_regular) {
        return -1;
    }
    if ((kind != access_kind::read || truncate) && !existing.owner_write) {
        return -1;
    }
    const long long old_size = existing.size;
    const int fd = open_existing(place.host, kind, truncate);
    if (fd >= 0 && truncate) {
        give_back(place.drive, old_size);
    }
    return fd;
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

int open(const char* path, int access, unsigned mode)
{
    const int number = free_slot();
    resolved place{};
    if (number < 0 || !resolve(path, &place) || place.is_directory) {
        return -1;
    }
    const int fd = image_drive(place.drive) ? image_open(place, access) : open_host_file(place, access, mode);
    if (fd < 0) {
        return -1;
    }
    const access_kind kind = access_of(access);
    handle& entry = handles[number];
    entry = handle{};
    entry.open = true;
    entry.fd = fd;
    entry.drive = place.drive;
    entry.can_read = kind != access_kind::write;
    entry.can_write = kind != access_kind::read;
    return number;
}

int _read(int number, void* buffer, unsigned count)
{
    handle* entry = find_handle(number);
    if (entry == nullptr || !entry->can_read || (buffer == nullptr && count > 0)) {
        return -1;
    }
    return static_cast<int>(read_fd(entry->fd, buffer, count));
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
    // Provisional: a plain close until replacement through temporary files lands.
    return host::dos_state::close_handle(number);
}

}  // namespace dos
