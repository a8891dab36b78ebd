// Kinds of drive behind the DOS file services. Every mounted drive points
// at the operations table of its kind; the services (paths, handles,
// streams, directories, file times, free space) call through that table and
// never ask which kind a drive is. A kind is one table and the file that
// fills it: a host folder (folder_drive.cpp), a FAT image read only
// (image_drive.cpp) and a FAT image written (image_rw_drive.cpp) are the
// kinds there are. Another kind, such as an overlay that only pretends to
// write, is a new table in a file of its own and a mount that points its
// drives at it; nothing above this header changes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"

namespace host::dos_state {

struct drive_ops {
    // Resolves names (DOS names in upper case, from the drive's root): every
    // directory on the way must exist, the last name may be missing. false
    // with the failure set.
    bool (*resolve)(int drive, const std::vector<std::string>& names, resolved* out);
    // Whether the drive takes changes at all; when not, why ("a disk
    // image, read only"), as a reason follows the drive's name, unless why
    // is null.
    bool (*writable)(int drive, std::string* why);
    // Opens the resolved file (there unless access creates it, no directory)
    // with dos::open's access and mode: entry->file and whatever else of the
    // entry the kind keeps are set. false when it does not open.
    bool (*open)(const resolved& place, int access, unsigned mode, handle* entry);
    // Byte counts, -1 on an error before anything moved; the handle's
    // position and size are kept by the caller.
    long long (*read)(handle* entry, void* bytes, std::size_t count);
    long long (*write)(handle* entry, const void* bytes, std::size_t count);
    // whence 0 start, 1 current position, 2 end: the new position or -1.
    long long (*seek)(handle* entry, long long offset, int whence);
    long long (*size)(handle* entry);
    // Ends an open file. What a file written from its start holds takes its
    // destination's place only when keep is set and every write went
    // through; otherwise it is dropped. false on a failure, or when a file
    // to keep could not be put in place.
    bool (*close)(handle* entry, bool keep);
    // The open file's DOS date and time, and setting them.
    bool (*get_time)(handle* entry, dos::ftime* stamp);
    bool (*set_time)(handle* entry, const dos::ftime& stamp);
    // Both places (on drives of this kind, both there) are one file.
    bool (*same_file)(const resolved& first, const resolved& second);
    // Bytes the drive can still take, -1 when unknown.
    long long (*free_space)(int drive);
    // Makes the directory a resolved place names (missing, its path short
    // enough) or removes the file there (a file that is there): 0, or -1
    // with the failure set where the kind knows why.
    int (*make_directory)(const resolved& place);
    int (*remove)(const resolved& place);
    // Lets go of what the drive holds on the host, at power-on.
    void (*unmount)(int drive);
};

// The kinds, each filled in the file of its name.
extern const drive_ops folder_drive_ops;
extern const drive_ops image_drive_ops;
extern const drive_ops image_rw_drive_ops;

// Mounts a host folder (any path to it) as a free drive: false with a
// one-line reason. free_bytes < 0: the host's free space.
bool mount_folder(int drive, const std::string& folder, long long free_bytes, std::string* error);

}  // namespace host::dos_state
