// Drives that are FAT disk images, read only: names, files and dates read
// from the volume (dos_image_drives.cpp); creating, writing, deleting and
// changing dates are refused, and nothing more fits.
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/image/dos_image_drives.h"

namespace host::dos_state {

namespace {

// Why nothing is written, with the way to mount the image so that it is.
bool image_writable(int drive, std::string* why)
{
    if (why != nullptr) {
        const std::string letter(1, static_cast<char>('A' + drive));
        const std::string& image = image_path(drive);
        *why = "the image " + image + ", mounted read only; mount it as " + letter + "=" + image +
               ",rw to install into it";
    }
    return false;
}

bool image_open_file(const resolved& place, int access, unsigned /*mode*/, handle* entry)
{
    entry->file = image_open(place, access);
    return entry->file >= 0;
}

long long image_read_file(handle* entry, void* bytes, std::size_t count)
{
    return image_read(entry->file, bytes, count);
}

long long image_write_file(handle* /*entry*/, const void* /*bytes*/, std::size_t /*count*/)
{
    return -1;
}

long long image_seek_file(handle* entry, long long offset, int whence)
{
    return image_seek(entry->file, offset, whence);
}

long long image_file_size(handle* entry)
{
    return image_size(entry->file);
}

// Nothing was written, so there is nothing to keep.
bool image_close_file(handle* entry, bool /*keep*/)
{
    return image_close(entry->file);
}

bool image_get_time(handle* entry, dos::ftime* stamp)
{
    return image_ftime(entry->file, stamp);
}

bool image_set_time(handle* /*entry*/, const dos::ftime& /*stamp*/)
{
    return false;
}

long long image_free_space(int /*drive*/)
{
    return 0;
}

int image_make_directory(const resolved& /*place*/)
{
    return -1;
}

int image_remove(const resolved& /*place*/)
{
    return -1;
}

}  // namespace

const drive_ops image_drive_ops = {
    .resolve = image_resolve,
    .writable = image_writable,
    .open = image_open_file,
    .read = image_read_file,
    .write = image_write_file,
    .seek = image_seek_file,
    .size = image_file_size,
    .close = image_close_file,
    .get_time = image_get_time,
    .set_time = image_set_time,
    .same_file = image_same_file,
    .free_space = image_free_space,
    .make_directory = image_make_directory,
    .remove = image_remove,
    .unmount = unmount_image,
};

}  // namespace host::dos_state
