// Drives mounted from FAT disk images: the volume of each such drive (or
// the writer that holds it, on a drive mounted writable), the files open
// for reading on them, and the DOS services' view of both. Everything here
// reads; image_drive.cpp refuses creating, writing, deleting and changing
// dates, image_rw_drive.cpp does them through the writer.
#include "platform/host/image/dos_image_drives.h"

#include <climits>
#include <filesystem>
#include <memory>

#include "platform/host.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/image/fat_image.h"
#include "platform/host/image/fat_writer.h"

namespace host::dos_state {

namespace {

// mount_image fills either this or writers for a drive, never both in one call, and unmount_image
// clears both. Both null means that no image is mounted there.
std::unique_ptr<fat_image::volume> volumes[drive_count];
std::unique_ptr<fat_image::writer> writers[drive_count];
// Kept as given to mount_image. An empty string marks a drive without an image, which is what
// drive_image tests.
std::string image_paths[drive_count];
int image_partitions[drive_count];

// Gives reading code one volume whichever way the drive was mounted. volumes is asked first, so a
// volume left over from an earlier mount would hide the writer. The pointer belongs to the tables
// and ends with unmount_image. drive_number must be 0 to 25, as it is not checked.
const fat_image::volume* volume_of(int drive_number)
{
    if (volumes[drive_number] != nullptr) {
        return volumes[drive_number].get();
    }
    return writers[drive_number] != nullptr ? &writers[drive_number]->reader() : nullptr;
}

// A file open on an image drive, in its slot.
struct image_file {
    // Clear means the slot is free; image_close and unmount_image reset the whole record to get
    // there.
    bool open;
    int drive;
    fat_image::file contents;
    // Byte offset of the next read. image_seek may put it past the end of the file.
    std::uint64_t position;
};

// Indexed by slot, a numbering of its own that starts at 0 and is filled from the lowest free
// record.
image_file files[handle_count];

image_file* file_of(int slot)
{
    if (slot < 0 || slot >= handle_count || !files[slot].open) {
        return nullptr;
    }
    return &files[slot];
}

}  // namespace

bool image_resolve(int drive_number, const std::vector<std::string>& names, resolved* out)
{
    // The drive must have an image mounted: the pointer is dereferenced without a test.
    const fat_image::volume& v = *volume_of(drive_number);
    fat_image::entry found{};
    std::string error;
    bool exists = v.lookup(names, &found, &error);
    if (!exists && !names.empty()) {
        // Only the last name may be missing: its directory must be there.
        fat_image::entry parent{};
        // For A, B, X.TXT this is A, B. For a single name it is empty, which stands for the root
        // directory.
        const std::vector<std::string> above(names.begin(), names.end() - 1);
        if (!v.lookup(above, &parent, &error)) {
            // The lookup reports its reason only as text, so the ending of the message tells a
            // directory that is not there from other errors, whose text is passed on.
            const std::string not_found = ": not found";
            const bool missing = error.size() >= not_found.size() &&
                                 error.compare(error.size() - not_found.size(), not_found.size(), not_found) == 0;
            fail(full_dos_path(drive_number, above) + (missing ? " does not exist" : ": " + error), missing);
            return false;
        }
        if (!parent.is_directory) {
            fail(full_dos_path(drive_number, above) + " is no directory");
            return false;
        }
    } else if (!exists) {
        fail(full_dos_path(drive_number, names) + ": " + error);
        return false;
    }
    out->drive = drive_number;
    out->names = names;
    out->host.clear();
    out->exists = exists;
    // found means something only after a successful lookup, so a missing name is never reported as
    // a directory.
    out->is_directory = exists && found.is_directory;
    return true;
}

int image_open(const resolved& place, int access)
{
    // One of these bits is enough to refuse the open, even when the file exists and would only be
    // read afterwards.
    const int writing = dos::open_write_only | dos::open_read_write | dos::open_create | dos::open_truncate;
    if (!place.exists || place.is_directory || (access & writing) != 0) {
        return -1;
    }
    int slot = 0;
    while (slot < handle_count && files[slot].open) {
        ++slot;
    }
    if (slot == handle_count) {
        return -1;
    }
    const fat_image::volume& v = *volume_of(place.drive);
    fat_image::entry found{};
    image_file& f = files[slot];
    std::string error;
    if (!v.lookup(place.names, &found, &error) || !v.open_file(found, &f.contents, &error)) {
        return -1;
    }
    // Set only after the lookup and open_file have succeeded, so a failure above leaves the slot
    // free for the next call.
    f.open = true;
    f.drive = place.drive;
    f.position = 0;
    // On a writable drive the writer is told which clusters this file reads from; image_close
    // hands the same list back through let_go.
    if (writers[place.drive] != nullptr) {
        writers[place.drive]->hold(f.contents.clusters);
    }
    return slot;
}

long long image_read(int slot, void* bytes, std::size_t count)
{
    image_file* f = file_of(slot);
    if (f == nullptr || volume_of(f->drive) == nullptr) {
        return -1;
    }
    std::string error;
    const long long got = volume_of(f->drive)->read(f->contents, f->position, bytes, count, &error);
    // Neither an error nor a read of no bytes moves the position, so a failed read can be repeated
    // from the same place.
    if (got > 0) {
        f->position += static_cast<std::uint64_t>(got);
    }
    return got;
}

long long image_seek(int slot, long long offset, int whence)
{
    image_file* f = file_of(slot);
    if (f == nullptr || whence < 0 || whence > 2) {
        return -1;
    }
    const long long base = whence == 0   ? 0
                           : whence == 1 ? static_cast<long long>(f->position)
                                         : static_cast<long long>(f->contents.info.size);
    // The first test keeps the sum from overflowing. A negative offset cannot overflow, as base is
    // not below 0. With a size of 100 and whence 2, offset -10 gives 90, while -101 gives -1 and
    // is refused with the position unchanged.
    if ((offset > 0 && base > LLONG_MAX - offset) || base + offset < 0) {
        return -1;
    }
    f->position = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

long long image_size(int slot)
{
    const image_file* f = file_of(slot);
    return f == nullptr ? -1 : static_cast<long long>(f->contents.info.size);
}

bool image_close(int slot)
{
    image_file* f = file_of(slot);
    if (f == nullptr) {
        return false;
    }
    // This has to come before the record is reset, because the cluster list is part of it.
    if (writers[f->drive] != nullptr) {
        writers[f->drive]->let_go(f->contents.clusters);
    }
    *f = image_file{};
    return true;
}

// Copies the two words as the directory entry holds them, without conversion; stamp is left alone
// when the slot is not open.
bool image_ftime(int slot, dos::ftime* stamp)
{
    const image_file* f = file_of(slot);
    if (f == nullptr) {
        return false;
    }
    stamp->ft_time = f->contents.info.time;
    stamp->ft_date = f->contents.info.date;
    return true;
}

bool image_same_file(const resolved& first, const resolved& second)
{
    // Comparing names is enough because both lists start at the root and are in upper case. Two
    // places that do not exist are never the same file.
    return first.drive == second.drive && first.exists && second.exists && first.names == second.names;
}

void unmount_image(int drive_number)
{
    // Slots are closed first, so that a number still held by a caller fails in file_of instead of
    // reading from a volume mounted here later. let_go is not needed, as the writer itself goes
    // below. The drive's entry in drives is not changed here.
    for (image_file& f : files) {
        if (f.open && f.drive == drive_number) {
            f = image_file{};
        }
    }
    volumes[drive_number].reset();
    writers[drive_number].reset();
    image_paths[drive_number].clear();
    image_partitions[drive_number] = 0;
}

// The drive must be free. Its entry in drives, the path and the partition are set only once the
// image has opened, so a failed mount leaves them as they were.
bool mount_image(int drive_number, const std::string& image, int partition, bool writable, long long free_bytes,
                 std::string* error)
{
    if (writable) {
        writers[drive_number] = fat_image::writer::open(image, partition, error);
        if (writers[drive_number] == nullptr) {
            return false;
        }
    } else {
        const int fd = fat_image::open_image_file(image, false, error);
        if (fd < 0) {
            return false;
        }
        volumes[drive_number] = fat_image::volume::open(fd, image, partition, false, error);
        if (volumes[drive_number] == nullptr) {
            return false;
        }
    }
    image_paths[drive_number] = image;
    image_partitions[drive_number] = partition;
    drive& d = drives[drive_number];
    d.mounted = true;
    d.ops = writable ? &image_rw_drive_ops : &image_drive_ops;
    d.root.clear();
    d.root_fd = -1;  // no host folder behind it
    d.current.clear();
    // Read only, nothing more fits; writable, the volume's free clusters
    // and free_bytes (< 0: no more) limit it.
    d.free_left = writable ? free_bytes : 0;
    return true;
}

fat_image::writer* image_writer(int drive_number)
{
    // The table keeps ownership, so the pointer must not be deleted or used after unmount_image.
    return writers[drive_number].get();
}

const std::string& image_path(int drive_number)
{
    return image_paths[drive_number];
}

bool image_file_writable(const resolved& place)
{
    // Looked up again because resolved does not carry the read-only attribute. A missing file
    // gives false, as does a drive mounted read only.
    const fat_image::writer* w = writers[place.drive].get();
    fat_image::entry found{};
    std::string error;
    return w != nullptr && w->reader().lookup(place.names, &found, &error) && !found.is_directory && !found.read_only;
}

bool image_list(int drive_number, const std::vector<std::string>& names, std::vector<std::string>* out)
{
    const fat_image::volume* v = volume_of(drive_number);
    fat_image::entry directory{};
    std::vector<fat_image::entry> inside;
    std::string error;
    if (v == nullptr) {
        return false;
    }
    if (names.empty()) {
        directory.is_directory = true;  // the root: first_cluster 0
    } else if (!v->lookup(names, &directory, &error)) {
        return false;
    }
    if (!v->list(directory, &inside, &error)) {
        return false;
    }
    // out is replaced only after the listing succeeded; on failure the caller's names stay.
    out->clear();
    for (const fat_image::entry& e : inside) {
        out->push_back(e.name);
    }
    return true;
}

}  // namespace host::dos_state

namespace host {

// Names the image by its full path, with the partition added when it is not 0, such as
// /disks/hd.img,partition=2. For a letter without an image it returns an empty string and leaves
// writable and as_given untouched. Either pointer may be null.
std::string drive_image(char letter, bool* writable, std::string* as_given)
{
    const int drive_number = dos::toupper(static_cast<unsigned char>(letter)) - 'A';
    if (drive_number < 0 || drive_number >= dos_state::drive_count || dos_state::image_paths[drive_number].empty()) {
        return "";
    }
    const std::string& image = dos_state::image_paths[drive_number];
    if (writable != nullptr) {
        *writable = dos_state::writers[drive_number] != nullptr;
    }
    if (as_given != nullptr) {
        *as_given = image;
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(image, ec);
    const int partition = dos_state::image_partitions[drive_number];
    // If the canonical path cannot be had, for instance because the file has gone since the mount,
    // the absolute path is used, which does not need the file to exist.
    return (ec ? std::filesystem::absolute(image, ec) : canonical).string() +
           (partition != 0 ? ",partition=" + std::to_string(partition) : "");
}

// Returns 0 when removed, 1 when not empty, 2 when the path does not resolve or exist, 3 when it
// is no directory, and -1 for other failures, whose reason goes to fail.
int remove_image_directory(const std::string& dos_path)
{
    dos_state::resolved place{};
    if (!dos_state::resolve(dos_path.c_str(), &place) || !place.exists) {
        return 2;
    }
    if (!place.is_directory) {
        return 3;
    }
    fat_image::writer* w = dos_state::image_writer(place.drive);
    // Drives without a writer end here, host folders and read-only images alike, and so does the
    // root directory, which has no names.
    if (w == nullptr || place.names.empty()) {
        dos_state::fail(dos_path + ": not a directory of a disk image mounted writable");
        return -1;
    }
    bool not_empty = false;
    std::string error;
    if (!w->remove_directory(place.names, &not_empty, &error)) {
        if (not_empty) {
            return 1;
        }
        dos_state::fail("cannot remove " + dos_path + ": " + error);
        return -1;
    }
    return 0;
}

}  // namespace host
