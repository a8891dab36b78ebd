// Drives and directories: mounting host folders and disk images as drives,
// the current drive, each drive's current directory, and creating and
// deleting entries through the drive's operations (drive_ops.h).
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/image/dos_image_drives.h"

namespace host {

using namespace dos_state;

namespace {

// A directory DOS can make current: its path fits what DOS keeps.
bool usable_directory(const resolved& place)
{
    // The text measured here is the same joined text getcurdir copies out, so this check bounds
    // what a caller's buffer must hold.
    return place.is_directory && joined(place.names).size() <= max_directory_length;
}

// Why a resolved path is no directory DOS can make current.
void fail_as_directory(const resolved& place)
{
    // Meant for a place usable_directory has refused. The dangling link is tested first because it
    // too has exists false and would otherwise be reported as missing. The last branch is reached
    // by elimination: the place exists and is a directory, so only its length is left to blame.
    const std::string path = full_dos_path(place.drive, place.names);
    if (!place.exists && place.is_link) {
        fail(path + leads_nowhere);
    } else if (!place.exists) {
        fail(path + " does not exist");
    } else if (!place.is_directory) {
        fail(path + " is a file");
    } else {
        fail(path + ": longer than the 63 characters DOS keeps of a directory");
    }
}

}  // namespace

bool mount(char letter, const std::string& host_dir, long long free_bytes, std::string* error, int partition,
           bool writable)
{
    // Either case of letter names the same slot: 'c' becomes 'C', index 2 in drives.
    const char drive_letter = static_cast<char>(dos::toupper(letter));
    if (drive_letter < 'A' || drive_letter > 'Z') {
        *error = std::string("not a drive letter: ") + letter;
        return false;
    }
    drive& d = drives[drive_letter - 'A'];
    if (d.mounted) {
        *error = std::string("drive ") + drive_letter + ": is already mounted";
        return false;
    }
    // Only a regular file is taken as a disk image. Any other path, even one that does not exist,
    // goes to mount_folder, where partition and writable play no part.
    if (inspect(host_dir, true).is_regular) {
        return mount_image(drive_letter - 'A', host_dir, partition, writable, free_bytes, error);
    }
    return mount_folder(drive_letter - 'A', host_dir, free_bytes, error);
}

// Sets the current drive as well as that drive's directory, and only after both checks, so a
// refused path leaves the old state. error is written without a test and must not be null.
bool set_start(const std::string& dos_path, std::string* error)
{
    resolved place{};
    if (!resolve(dos_path.c_str(), &place)) {
        *error = "no such DOS drive or directory: " + dos_path;
        return false;
    }
    if (!usable_directory(place)) {
        *error = "not a directory DOS can reach: " + dos_path;
        return false;
    }
    current_drive = place.drive;
    drives[place.drive].current = place.names;
    return true;
}

void set_dos_path(const std::string& value)
{
    dos_path_variable = value;
}

std::string host_path(const std::string& dos_path)
{
    // A link there that leads nowhere DOS reaches is no host path either.
    resolved place{};
    // A name that does not exist yet still gives its host path, so an empty result means failure,
    // not absence.
    return resolve(dos_path.c_str(), &place) && !(place.is_link && !place.exists) ? place.host : "";
}

}  // namespace host

namespace dos {

using namespace host::dos_state;
using host::usable_directory;

int getdisk()
{
    return current_drive;
}

int setdisk(int drive_number)
{
    // Numbers count from 0 here, so 2 is C:. The return value is drive_count whether or not the
    // switch happened; a caller learns the outcome from getdisk.
    if (drive_number >= 0 && drive_number < drive_count && drives[drive_number].mounted) {
        current_drive = drive_number;
    } else if (drive_number >= 0 && drive_number < drive_count) {
        fail(drive_name(drive_number) + " is not mounted");
    } else {
        fail("no drive number " + std::to_string(drive_number));
    }
    return drive_count;
}

int getcurdir(int drive_number, char* directory)
{
    // Unlike setdisk, 0 means the current drive and 1 is A:, so 3 gives index 2, C:.
    const int index = drive_number == 0 ? current_drive : drive_number - 1;
    if (index < 0 || index >= drive_count || !drives[index].mounted || directory == nullptr) {
        fail(index >= 0 && index < drive_count ? drive_name(index) + " is not mounted" : "no such drive");
        return -1;
    }
    const std::string text = joined(drives[index].current);
    // The extra byte is the terminating zero; directory needs room for max_directory_length + 1
    // characters.
    std::memcpy(directory, text.c_str(), text.size() + 1);
    return 0;
}

int chdir(const char* path)
{
    resolved place{};
    if (!resolve(path, &place)) {
        return -1;
    }
    if (!usable_directory(place)) {
        host::fail_as_directory(place);
        return -1;
    }
    // Only the named drive's directory changes. If that is not the current drive, current_drive
    // stays as it was.
    drives[place.drive].current = place.names;
    return 0;
}

int mkdir(const char* path)
{
    resolved place{};
    if (!resolve(path, &place)) {
        if (failure_missing_directory) {
            // Appended to the reason already recorded, so the message keeps its first half.
            failure += ": DOS makes one level of folders at a time";
        }
        return -1;
    }
    const std::string name = full_dos_path(place.drive, place.names);
    const drive& d = drives[place.drive];
    std::string why;
    // Asked before the name is looked at, so a drive that takes no changes gives that as the
    // reason even when the directory is already there.
    if (!d.ops->writable(place.drive, &why)) {
        fail(drive_name(place.drive) + " is " + why);
        return -1;
    }
    // An empty list of names is the drive's root, which cannot be created.
    if (place.names.empty() || place.exists) {
        fail(name + (place.is_directory ? " is there already" : " is a file"));
        return -1;
    }
    // The same limit as in usable_directory, so chdir does not refuse for its length a directory
    // made here.
    if (joined(place.names).size() > max_directory_length) {
        fail(name + ": longer than the 63 characters DOS keeps of a directory");
        return -1;
    }
    // A new directory takes a cluster, which a full drive does not have.
    if (d.free_left == 0) {
        // Only exactly 0 counts as full; a negative free_left means the drive has no limit.
        fail(drive_name(place.drive) + " is full");
        return -1;
    }
    return d.ops->make_directory(place);
}

int unlink(const char* path)
{
    resolved place{};
    // resolve must come first, since the later tests use the place it fills in. A link that leads
    // nowhere has exists false and is not removed.
    if (!resolve(path, &place) || !drives[place.drive].ops->writable(place.drive, nullptr) || !place.exists ||
        place.is_directory) {
        return -1;
    }
    return drives[place.drive].ops->remove(place);
}

}  // namespace dos

namespace dos {

const char* failure_reason()
{
    // The pointer leads into the shared failure string, so copy the text before a later call
    // records another reason.
    return failure.c_str();
}

long long diskfree(int drive_number)
{
    // Numbered as in getcurdir: 0 is the current drive, 1 is A:.
    const int index = drive_number == 0 ? current_drive : drive_number - 1;
    if (index < 0 || index >= drive_count || !drives[index].mounted) {
        return -1;
    }
    return drives[index].ops->free_space(index);
}

int samefile(const char* path_1, const char* path_2)
{
    resolved first{};
    resolved second{};
    if (!resolve(path_1, &first) || !resolve(path_2, &second) || !first.exists || !second.exists) {
        return 0;
    }
    // Drives of different kinds share no file.
    const drive_ops* ops = drives[first.drive].ops;
    // Comparing the operations first ensures same_file only gets two places of its own kind of
    // drive. A result of 0 can also mean that a path did not resolve or does not exist.
    return ops == drives[second.drive].ops && ops->same_file(first, second) ? 1 : 0;
}

}  // namespace dos
