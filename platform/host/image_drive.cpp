// Drives that are FAT disk images, read only: names read from the volume
// (dos_image_drives.cpp); creating and deleting are refused, and nothing
// more fits.
#include "platform/host/dos_image_drives.h"
#include "platform/host/dos_state.h"
#include "platform/host/drive_ops.h"

namespace host::dos_state {

namespace {

bool image_writable(int /*drive*/, std::string* why)
{
    if (why != nullptr) {
        *why = "a disk image, read only";
    }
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
    .same_file = image_same_file,
    .free_space = image_free_space,
    .make_directory = image_make_directory,
    .remove = image_remove,
    .unmount = unmount_image,
};

}  // namespace host::dos_state
