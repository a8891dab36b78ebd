// Drives that are host folders: each DOS name looked up without regard to
// case in the mounted folder, links inside it followed and nothing outside
// it reached; files opened through the host's descriptors, with the
// read-only attribute enforced here (the host's permission bits do not stop
// a process running as root). An open that writes a file from its start
// writes a temporary file beside it (replacing_file.cpp), which the close
// puts in its place once every write went through whole.
#include <cerrno>
#include <cstring>

#include "platform/host/dos/dos_file_time.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"

namespace host::dos_state {

namespace {

// ---- Names to host entries. ----

// A place beneath a drive's root: the host names leading to it, none of
// them a link or "..".
struct place_beneath {
    int root_fd;
    const std::string* root;
    std::vector<std::string> names;
};

std::string relative_path(const std::vector<std::string>& names)
{
    return joined(names, '/');
}

std::string relative_path(const std::vector<std::string>& names, const std::string& last)
{
    return names.empty() ? last : relative_path(names) + "/" + last;
}

// A link that ends further than this is a loop, as the host counts it.
constexpr int most_links = 40;

// Steps from a place into one of its host entries, following a symbolic
// link to where it leads. false when the entry is missing or a link leads
// outside the mounted folder (also by ".." above its root) or loops.
bool step(place_beneath* at, const std::string& name, int links)
{
    if (name.empty() || name == ".") {
        return true;
    }
    if (name == "..") {
        if (at->names.empty()) {
            return false;
        }
        at->names.pop_back();
        return true;
    }
    const std::string here = relative_path(at->names, name);
    const entry_info entry = inspect_beneath(at->root_fd, here, false);
    if (!entry.exists) {
        return false;
    }
    if (!entry.is_link) {
        at->names.push_back(name);
        return true;
    }
    std::string target;
    if (links >= most_links || !read_link_beneath(at->root_fd, here, &target)) {
        return false;
    }
    if (target[0] == '/') {
        // An absolute link is followed when it names a place in this folder.
        const std::string& root = *at->root;
        const bool within =
            root == "/" || target == root ||
            (target.size() > root.size() && target.compare(0, root.size(), root) == 0 && target[root.size()] == '/');
        if (!within) {
            return false;
        }
        at->names.clear();
        target.erase(0, root == "/" ? 1 : root.size());
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = target.find('/', start);
        if (!step(at, target.substr(start, slash == std::string::npos ? std::string::npos : slash - start),
                  links + 1)) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// Reading a folder whole costs about as much as asking the host for one
// name per 256 bytes of the folder's size (which grows with its entries):
// a name of k letters, which 2^k host names fold to, is asked for in each
// spelling when that costs less than the reading would.
constexpr long long folder_bytes_per_spelling = 256;
constexpr int most_letters_spelled = 12;

// The positions of the letters a to z a DOS name's host spellings may
// change the case of; false when there are more than most_letters_spelled.
bool letter_positions(const std::string& name, int* positions, int* count)
{
    *count = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] >= 'A' && name[i] <= 'Z') {
            if (*count == most_letters_spelled) {
                return false;
            }
            positions[(*count)++] = static_cast<int>(i);
        }
    }
    return true;
}

// The first (in name order) of the host entries whose upper-case form is
// name, asked for spelling by spelling: each letter upper or lower case.
// "" when none.
std::string find_by_spelling(int folder_fd, const std::string& name, const int* positions, int letters)
{
    std::string best;
    std::string spelling = name;
    for (unsigned mask = 0; mask < (1u << letters); ++mask) {
        for (int k = 0; k < letters; ++k) {
            const char upper = name[static_cast<std::size_t>(positions[k])];
            spelling[static_cast<std::size_t>(positions[k])] =
                ((mask >> k) & 1) != 0 ? static_cast<char>(upper - 'A' + 'a') : upper;
        }
        if ((best.empty() || spelling < best) && inspect_entry(folder_fd, spelling).exists) {
            best = spelling;
        }
    }
    return best;
}

// The entry of a host folder that a DOS name stands for: the upper-case
// spelling when it exists, else the first entry (in name order) whose
// upper-case form is that name. "" when none. DOS folds only a to z, so
// those entries are the name's spellings with each of its letters in
// either case: a large folder is asked for each of them rather than read
// whole.
std::string find_entry(const place_beneath& folder, const std::string& name)
{
    const std::string here = relative_path(folder.names);
    const int folder_fd = open_folder(folder.root_fd, here);
    if (folder_fd < 0) {
        return "";
    }
    std::string best = inspect_entry(folder_fd, name).exists ? name : "";
    int positions[most_letters_spelled];
    int letters = 0;
    if (best.empty() && letter_positions(name, positions, &letters) &&
        (1ll << letters) * folder_bytes_per_spelling <= fd_size(folder_fd)) {
        best = find_by_spelling(folder_fd, name, positions, letters);
    } else if (best.empty()) {
        for (const std::string& candidate : folder_entries(folder.root_fd, here)) {
            if (dos_upper(candidate) == name && (best.empty() || candidate < best)) {
                best = candidate;
            }
        }
    }
    close_fd(folder_fd);
    return best;
}

bool folder_resolve(int drive_number, const std::vector<std::string>& names, resolved* out)
{
    const drive& d = drives[drive_number];
    place_beneath at{d.root_fd, &d.root, {}};
    resolved result{};
    result.drive = drive_number;
    result.names = names;
    result.exists = true;
    result.is_directory = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const std::string entry = find_entry(at, names[i]);
        if (last) {
            result.folder = relative_path(at.names);
            result.entry = entry.empty() ? names[i] : entry;
            result.exists = false;
            result.is_directory = false;
            if (entry.empty()) {
                break;
            }
            result.is_link = inspect_beneath(d.root_fd, relative_path(at.names, entry), false).is_link;
            place_beneath target = at;
            if (!step(&target, entry, 0)) {
                // A link that leads out, dangles or loops: as if nothing
                // were there, a name that a write puts a file in.
                break;
            }
            const entry_info found = inspect_beneath(d.root_fd, relative_path(target.names), true);
            result.target = relative_path(target.names);
            result.exists = found.exists;
            result.is_directory = found.is_directory;
        } else {
            const std::vector<std::string> above(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            if (entry.empty()) {
                fail(full_dos_path(drive_number, above) + " does not exist", true);
                return false;
            }
            if (!step(&at, entry, 0)) {
                fail(full_dos_path(drive_number, above) + leads_nowhere);
                return false;
            }
            if (!inspect_beneath(d.root_fd, relative_path(at.names), true).is_directory) {
                fail(full_dos_path(drive_number, above) + " is a file");
                return false;
            }
        }
    }
    std::string inner = result.folder;
    if (!result.entry.empty()) {
        inner += (inner.empty() ? "" : "/") + result.entry;
    }
    if (!result.exists) {
        result.target = inner;
    }
    result.host = inner.empty() ? d.root : (d.root == "/" ? "/" : d.root + "/") + inner;
    *out = result;
    return true;
}

bool folder_writable(int /*drive*/, std::string* /*why*/)
{
    return true;
}

// ---- Opening. ----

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
    entry->file = entry->writer.fd();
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
    entry->file = open_existing(drives[place.drive].root_fd, place.target, kind, &found);
    if (entry->file >= 0 && kind != access_kind::read && !found.owner_write) {
        close_fd(entry->file);
        entry->file = -1;
    }
    return entry->file >= 0;
}

bool folder_open(const resolved& place, int access, unsigned mode, handle* entry)
{
    const bool from_start = !place.exists || (access & dos::open_truncate) != 0;
    return from_start ? open_replacement(place, access, mode, entry) : open_in_place(place, access, entry);
}

// ---- Open files. ----

long long folder_read(handle* entry, void* bytes, std::size_t count)
{
    return read_fd(entry->file, bytes, count);
}

long long folder_write(handle* entry, const void* bytes, std::size_t count)
{
    return entry->replacing ? entry->writer.write_some(bytes, count) : write_fd(entry->file, bytes, count);
}

long long folder_seek(handle* entry, long long offset, int whence)
{
    return seek_fd(entry->file, offset, whence);
}

long long folder_size(handle* entry)
{
    return fd_size(entry->file);
}

// Ends a replacing handle without replacing: the temporary file goes, and
// the drive's space is as before the open.
void drop_temporary(handle* entry)
{
    entry->writer.abandon();
    entry->file = -1;
    // size is the temporary file's, kept by every write through the handle.
    give_back(entry->drive, entry->size);
    take(entry->drive, entry->given_back);
}

bool folder_close(handle* entry, bool keep)
{
    if (!entry->replacing) {
        return close_fd(entry->file);
    }
    if (!keep) {
        drop_temporary(entry);
        return true;
    }
    if (entry->failed || !entry->writer.commit(entry->in_the_way)) {
        drop_temporary(entry);
        return false;
    }
    entry->file = -1;
    return true;
}

bool folder_get_time(handle* entry, dos::ftime* stamp)
{
    return get_host_file_time(entry->file, stamp) == 0;
}

bool folder_set_time(handle* entry, const dos::ftime& stamp)
{
    return set_host_file_time(entry->file, stamp) == 0;
}

// ---- The drive. ----

bool folder_same_file(const resolved& first, const resolved& second)
{
    return same_file(drives[first.drive].root_fd, first.target, drives[second.drive].root_fd, second.target);
}

long long folder_free_space(int drive_number)
{
    const drive& d = drives[drive_number];
    return d.free_left >= 0 ? d.free_left : folder_free_bytes(d.root_fd);
}

// The folder holding a resolved entry, opened beneath its drive's root.
int open_parent(const resolved& place)
{
    return open_folder(drives[place.drive].root_fd, place.folder);
}

int folder_make_directory(const resolved& place)
{
    const int folder = open_parent(place);
    const bool made = folder >= 0 && make_folder(folder, place.entry);
    const int error = errno;
    if (folder >= 0) {
        close_fd(folder);
    }
    if (!made) {
        fail("cannot make " + full_dos_path(place.drive, place.names) + ": " +
             (error == ENOSPC ? drive_name(place.drive) + " is full" : std::strerror(error)));
        return -1;
    }
    return 0;
}

int folder_remove(const resolved& place)
{
    const entry_info file = inspect_beneath(drives[place.drive].root_fd, place.target, true);
    const int folder = open_parent(place);
    // What goes is the entry: a link, not the file it leads to.
    const entry_info entry = folder < 0 ? entry_info{} : inspect_entry(folder, place.entry);
    const bool removed = file.owner_write && entry.exists && !entry.is_directory && remove_entry(folder, place.entry);
    if (folder >= 0) {
        close_fd(folder);
    }
    if (!removed) {
        return -1;
    }
    // A link's own bytes, not those of the file it leads to.
    give_back(place.drive, entry.is_regular || entry.is_link ? entry.size : 0);
    return 0;
}

void folder_unmount(int drive_number)
{
    close_fd(drives[drive_number].root_fd);
}

}  // namespace

const drive_ops folder_drive_ops = {
    .resolve = folder_resolve,
    .writable = folder_writable,
    .open = folder_open,
    .read = folder_read,
    .write = folder_write,
    .seek = folder_seek,
    .size = folder_size,
    .close = folder_close,
    .get_time = folder_get_time,
    .set_time = folder_set_time,
    .same_file = folder_same_file,
    .free_space = folder_free_space,
    .make_directory = folder_make_directory,
    .remove = folder_remove,
    .unmount = folder_unmount,
};

bool mount_folder(int drive_number, const std::string& host_dir, long long free_bytes, std::string* error)
{
    const std::string folder = canonical(host_dir);
    if (folder.empty() || !inspect(folder, true).is_directory) {
        *error = "not a folder: " + host_dir;
        return false;
    }
    const int root_fd = open_root(folder);
    if (root_fd < 0) {
        *error = "cannot open folder: " + host_dir;
        return false;
    }
    drive& d = drives[drive_number];
    d.mounted = true;
    d.ops = &folder_drive_ops;
    d.root = folder;
    d.root_fd = root_fd;
    d.current.clear();
    d.free_left = free_bytes < 0 ? -1 : free_bytes;
    return true;
}

}  // namespace host::dos_state
