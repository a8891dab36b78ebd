// Drives that are FAT disk images mounted writable: names and existing files
// read as on a read-only image (dos_image_drives.cpp), changes made through
// the drive's writer (fat_writer.h). A file opened to be written from its
// start is a started file of the writer, which the close keeps (one commit:
// the file replaces whatever had its name) or drops; a file is not written
// in place. The read-only attribute is honoured as on a folder drive.
#include <climits>
#include <ctime>

#include "platform/host/dos/dos_file_time.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/image/dos_image_drives.h"
#include "platform/host/image/fat_writer.h"

namespace host::dos_state {

namespace {

// The names of the files open for reading, by slot: setting a date goes to
// the file's entry.
std::vector<std::string> read_names[handle_count];

// Dereferences what image_writer returns without a check, so it may only be called for a drive
// that has a writer.
fat_image::writer& writer_of(int drive_number)
{
    return *image_writer(drive_number);
}

// The doing text carries its own trailing space: "cannot write " gives "cannot write PATH: read
// only", and an empty one starts the message with the path.
void fail_on(int drive_number, const std::vector<std::string>& names, const std::string& doing, const std::string& why)
{
    fail(doing + full_dos_path(drive_number, names) + ": " + why);
}

// Says yes for the drive as a whole, so why is left untouched; a read-only file is refused one by
// one in rw_open.
bool rw_writable(int /*drive*/, std::string* /*why*/)
{
    return true;
}

// Picks one of two kinds of handle, and entry->replacing tells the other functions which: a slot
// of the read-only image code, or a file started in the writer. A missing file, or one opened with
// truncation, counts as written from the start.
bool rw_open(const resolved& place, int access, unsigned mode, handle* entry)
{
    const bool from_start = !place.exists || (access & dos::open_truncate) != 0;
    const bool writing = access_of(access) != access_kind::read;
    fat_image::writer& w = writer_of(place.drive);
    // Takes every open for reading, and refuses a write that would keep old contents. An existing
    // file opened to write without open_truncate ends here with the message.
    if (!from_start || !writing) {
        if (writing) {
            fail(full_dos_path(place.drive, place.names) + ": a file on a disk image is written whole, not changed");
            return false;
        }
        // Create and truncate are masked out, so a read open that carries them asks for neither.
        entry->file = image_open(place, access & ~(dos::open_create | dos::open_truncate));
        if (entry->file < 0) {
            return false;
        }
        // Kept under the same slot number as the handle, because rw_set_time has only the handle
        // and needs the path; rw_close clears it.
        read_names[entry->file] = place.names;
        return true;
    }
    long long old_size = 0;
    if (place.exists) {
        fat_image::entry old{};
        std::string error;
        if (!w.reader().lookup(place.names, &old, &error)) {
            fail_on(place.drive, place.names, "", error);
            return false;
        }
        // Checked before create, so a refused open leaves no started file behind and no space
        // given back.
        if (old.read_only) {
            fail_on(place.drive, place.names, "cannot write ", "read only");
            return false;
        }
        old_size = old.size;
    }
    std::string error;
    const int file = w.create(place.names, &error);
    if (file < 0) {
        fail_on(place.drive, place.names, "cannot write ", error);
        return false;
    }
    const dos::ftime now = to_dos(std::time(nullptr));
    w.set_stamp(file, now.ft_time, now.ft_date);
    // The attribute goes on the started file and does not stop this handle from writing to it:
    // rw_write looks only at entry->replacing.
    w.set_read_only(file, (mode & dos::mode_write) == 0);
    entry->file = file;
    entry->replacing = true;
    // As on a folder: the old file's bytes count as free from here on.
    entry->given_back = old_size;
    give_back(place.drive, old_size);
    return true;
}

// A started file is read at entry->position, which this function does not advance; a reading
// handle passes no position, as image_read gets only the slot.
long long rw_read(handle* entry, void* bytes, std::size_t count)
{
    if (!entry->replacing) {
        return image_read(entry->file, bytes, count);
    }
    std::string error;
    return writer_of(entry->drive).read(entry->file, static_cast<std::uint64_t>(entry->position), bytes, count, &error);
}

long long rw_write(handle* entry, const void* bytes, std::size_t count)
{
    if (!entry->replacing) {
        return -1;
    }
    std::string error;
    const long long done =
        writer_of(entry->drive).write(entry->file, static_cast<std::uint64_t>(entry->position), bytes, count, &error);
    if (done < 0) {
        fail_on(entry->drive, writer_of(entry->drive).names_of(entry->file), "cannot write ", error);
    } else if (done < static_cast<long long>(count)) {
        // A short count is not an error here: if 200 of 512 bytes fit, the drive is reported full
        // and 200 is returned.
        fail(drive_name(entry->drive) + " is full");
    }
    return done;
}

long long rw_size(handle* entry)
{
    if (!entry->replacing) {
        return image_size(entry->file);
    }
    return static_cast<long long>(writer_of(entry->drive).size(entry->file));
}

// For a started file this only works out the new position and returns it. With a size of 100,
// whence 2 and offset -30 give 70, while offset -101 gives -1.
long long rw_seek(handle* entry, long long offset, int whence)
{
    if (!entry->replacing) {
        return image_seek(entry->file, offset, whence);
    }
    if (whence < 0 || whence > 2) {
        return -1;
    }
    const long long base = whence == 0 ? 0 : whence == 1 ? entry->position : rw_size(entry);
    // The limit is tested by subtraction, since base + offset could itself overflow; a negative
    // offset cannot overflow a base of zero or more.
    if ((offset > 0 && base > LLONG_MAX - offset) || base + offset < 0) {
        return -1;
    }
    return base + offset;
}

// Ends a started file without keeping it: the drive's space is as before
// the open.
void drop_started(handle* entry)
{
    writer_of(entry->drive).drop(entry->file);
    entry->file = -1;
    // Reverses both sides of the account. If the old file had 300 bytes and 120 new ones were
    // charged, the open gave back 300, so 120 is given back now and 300 taken again.
    give_back(entry->drive, entry->size);
    take(entry->drive, entry->given_back);
}

bool rw_close(handle* entry, bool keep)
{
    if (!entry->replacing) {
        read_names[entry->file].clear();
        return image_close(entry->file);
    }
    if (!keep || entry->failed) {
        drop_started(entry);
        // Dropping succeeds when the caller asked for it; a file that was to be kept but had
        // already failed is dropped too and reported as false.
        return !keep;
    }
    std::string error;
    fat_image::writer& w = writer_of(entry->drive);
    // Copied before keep, which lets go of the file, so that the error message can still name it.
    const std::vector<std::string> names = w.names_of(entry->file);
    if (!w.keep(entry->file, &error)) {
        fail_on(entry->drive, names, "cannot write ", error);
        drop_started(entry);  // keep let go of the file already
        return false;
    }
    entry->file = -1;
    return true;
}

bool rw_get_time(handle* entry, dos::ftime* stamp)
{
    if (!entry->replacing) {
        return image_ftime(entry->file, stamp);
    }
    fat_image::writer& w = writer_of(entry->drive);
    return w.stamp(entry->file, &stamp->ft_time, &stamp->ft_date);
}

// A started file gets its stamp in the writer and is stored with it on close; for a reading handle
// the entry on the volume is changed, found by the path saved at open.
bool rw_set_time(handle* entry, const dos::ftime& stamp)
{
    fat_image::writer& w = writer_of(entry->drive);
    if (entry->replacing) {
        w.set_stamp(entry->file, stamp.ft_time, stamp.ft_date);
        return true;
    }
    std::string error;
    if (!w.set_time(read_names[entry->file], stamp.ft_time, stamp.ft_date, &error)) {
        fail_on(entry->drive, read_names[entry->file], "cannot date ", error);
        return false;
    }
    return true;
}

long long rw_free_space(int drive_number)
{
    const long long on_volume = static_cast<long long>(writer_of(drive_number).free_bytes());
    const long long left = drives[drive_number].free_left;
    // A negative free_left sets no limit. With 5000 bytes free on the volume, a free_left of 1000
    // gives 1000, and -1 gives 5000.
    return left >= 0 && left < on_volume ? left : on_volume;
}

int rw_make_directory(const resolved& place)
{
    const dos::ftime now = to_dos(std::time(nullptr));
    std::string error;
    if (!writer_of(place.drive).make_directory(place.names, now.ft_time, now.ft_date, &error)) {
        fail_on(place.drive, place.names, "cannot make ", error);
        return -1;
    }
    return 0;
}

int rw_remove(const resolved& place)
{
    fat_image::writer& w = writer_of(place.drive);
    fat_image::entry old{};
    std::string error;
    // The lookup comes first because the size is needed for give_back after the entry is gone; if
    // it fails, nothing is removed.
    if (!w.reader().lookup(place.names, &old, &error) || !w.remove(place.names, &error)) {
        fail_on(place.drive, place.names, "cannot delete ", error);
        return -1;
    }
    give_back(place.drive, old.size);
    return 0;
}

void rw_unmount(int drive_number)
{
    for (int slot = 0; slot < handle_count; ++slot) {
        read_names[slot].clear();
    }
    unmount_image(drive_number);
}

}  // namespace

// Resolving names and comparing files go straight to the functions the read-only image drive uses;
// reading, seeking, size, closing and times branch on entry->replacing first.
const drive_ops image_rw_drive_ops = {
    .resolve = image_resolve,
    .writable = rw_writable,
    .open = rw_open,
    .read = rw_read,
    .write = rw_write,
    .seek = rw_seek,
    .size = rw_size,
    .close = rw_close,
    .get_time = rw_get_time,
    .set_time = rw_set_time,
    .same_file = image_same_file,
    .free_space = rw_free_space,
    .make_directory = rw_make_directory,
    .remove = rw_remove,
    .unmount = rw_unmount,
};

}  // namespace host::dos_state
