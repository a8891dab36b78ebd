// Drives mounted from FAT disk images: their volumes and the files open for
// reading on them, which the image drives' operations (image_drive.cpp,
// read only; image_rw_drive.cpp, writable) read. A file open for reading on
// an image drive is known by its slot among them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/dos/dos_state.h"

namespace host::fat_image {
class writer;
}

namespace host::dos_state {

// Resolves names (upper case, from the root) on an image drive, as resolve
// does for a folder: every directory on the way must exist, the last name
// may be missing. out->host stays empty.
bool image_resolve(int drive, const std::vector<std::string>& names, resolved* out);
// A slot for reading an existing file, -1 for anything that would write or
// create.
int image_open(const resolved& place, int access);
long long image_read(int slot, void* bytes, std::size_t count);
long long image_seek(int slot, long long offset, int whence);
long long image_size(int slot);
bool image_close(int slot);
// The directory entry's own date and time words.
bool image_ftime(int slot, dos::ftime* stamp);
// Both places (on image drives, both there) name one file.
bool image_same_file(const resolved& first, const resolved& second);
// Mounts the volume of an image file (the partition as fat_image::volume::open
// takes it) as a free drive, read only or writable (then locked for the run;
// free_bytes >= 0 limits what it takes): false with a one-line reason.
bool mount_image(int drive, const std::string& image, int partition, bool writable, long long free_bytes,
                 std::string* error);
// The writer of a drive mounted writable, nullptr for any other.
fat_image::writer* image_writer(int drive);
// The image file of an image drive, as it was given.
const std::string& image_path(int drive);
// Whether an existing file of an image drive could be replaced or removed:
// the image mounted writable, the file neither a directory nor read only.
bool image_file_writable(const resolved& place);
// The names in a directory of an image drive (not "." and ".."): false
// when it is no directory there.
bool image_list(int drive, const std::vector<std::string>& names, std::vector<std::string>* out);
// Closes the files open on an image drive and lets go of its volume.
void unmount_image(int drive);

}  // namespace host::dos_state
