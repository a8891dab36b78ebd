// Handle-level files: open, read, write, close and length, through the
// operations of the file's drive (drive_ops.h), with the growth of files
// charged to their drive's free space.
#include <utility>

#include "platform/host.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"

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
            at = entry->ops->seek(entry, 0, 1);
            size = entry->ops->size(entry);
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
        done = entry->ops->write(entry, bytes, allowed);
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
    const long long moved = entry->ops->seek(entry, offset, whence);
    if (moved >= 0) {
        entry->position = moved;
    }
    return moved;
}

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
    // A file whose date and time did not take is not put in place.
    const bool stamped = !entry->stamped || entry->ops->set_time(entry, entry->stamp);
    const bool closed = entry->ops->close(entry, stamped);
    return closed && stamped ? 0 : -1;
}

int discard_handle(int number)
{
    handle* entry = find_handle(number);
    if (entry == nullptr) {
        return -1;
    }
    entry->open = false;
    return entry->ops->close(entry, false) ? 0 : -1;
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

}  // namespace

access_kind access_of(int access)
{
    if ((access & dos::open_read_write) != 0) {
        return access_kind::read_write;
    }
    return (access & dos::open_write_only) != 0 ? access_kind::write : access_kind::read;
}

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
    // A drive that takes no changes opens only existing files for reading.
    const drive_ops& ops = *drives[place.drive].ops;
    const int writing = open_write_only | open_read_write | open_create | open_truncate;
    std::string why;
    if ((access & writing) != 0 && !ops.writable(place.drive, &why)) {
        fail(drive_name(place.drive) + " is " + why);
        return -1;
    }
    handle entry{};
    entry.ops = &ops;
    entry.file = -1;
    if (!ops.open(place, access, mode, &entry)) {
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
    const long long n = entry->ops->read(entry, buffer, count);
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
    return entry == nullptr ? -1 : static_cast<long>(entry->ops->size(entry));
}

}  // namespace dos

namespace dos {

int discard(int number)
{
    return host::dos_state::discard_handle(number);
}

}  // namespace dos
