// The overlay kind: a table that stands in front of a mounted drive's own.
// Each drive keeps the entries the run changed, by their DOS names from the
// root: a directory made, a file with its whole content, date, time and
// read-only attribute, or a file deleted. The contents are held in memory
// up to a bound and spill to temporary files beyond (overlay_spill.h). A name the overlay does not hold
// is the drive's own, resolved and read through the drive's table; a file
// written in place is first copied in whole. Nothing reaches the drive's
// write, close-to-keep, make_directory or remove.
#include "platform/host/dos/overlay_drive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <utility>

#include "platform/host/dos/dos_file_time.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/dos/overlay_spill.h"
#include "platform/host/image/dos_image_drives.h"

namespace host::dos_state {

namespace {

struct node {
    bool directory = false;
    bool removed = false;
    bool was_there = false;  // the drive has an entry of that name underneath
    bool read_only = false;
    bool folder_removed = false;  // removed, and a directory of the drive's
    overlay_data bytes;
    dos::ftime stamp{};
};

struct layer {
    const drive_ops* under = nullptr;
    std::map<std::vector<std::string>, node> nodes;
    long long free_left = -1;  // the drive's free-space count at the wrap
};

layer layers[drive_count];
bool overflowed = false;
std::string overflow_reason;

// An open file: the drive's own, opened through its table (inner), or one
// the overlay holds, kept in data until the close.
struct open_file {
    bool own = false;
    handle inner{};
    std::vector<std::string> names;
    overlay_data data;
    long long position = 0;
    bool stamped = false;
    dos::ftime stamp{};
    bool read_only = false;
    bool in_place = false;   // data is the node's file, written as it goes
    bool was_there = false;  // the drive has its own file of that name
    int drive = 0;
};

std::map<int, std::unique_ptr<open_file>> open_files;
int next_file = 1;

open_file* file_of(handle* entry)
{
    const auto found = open_files.find(entry->file);
    return found == open_files.end() ? nullptr : found->second.get();
}

node* node_at(int drive_number, const std::vector<std::string>& names)
{
    auto& nodes = layers[drive_number].nodes;
    const auto found = nodes.find(names);
    return found == nodes.end() ? nullptr : &found->second;
}

// Data that could not grow: the run's write fails, and the dry run ends
// without a plan, saying why.
bool grow(overlay_data* data, long long at, const void* bytes, std::size_t count)
{
    std::string why;
    if (data->write(at, bytes, count, &why)) {
        return true;
    }
    if (!overflowed) {
        overflowed = true;
        overflow_reason = why;
    }
    fail("the dry run could not keep what the run wrote: " + why);
    return false;
}

// The drive's own file at a resolved place, read through its table chunk
// by chunk, each to take (false stops it), and its date and time: false
// when it does not open or read, or take stopped.
template <typename Take>
bool read_own(const resolved& place, dos::ftime* stamp, Take take)
{
    if (!place.exists || place.is_directory) {
        return false;
    }
    const drive_ops& under = *layers[place.drive].under;
    handle inner{};
    inner.drive = place.drive;
    if (!under.open(place, dos::open_read_only | dos::open_binary, 0, &inner)) {
        return false;
    }
    char chunk[65536];
    bool whole = true;
    for (long long at = 0;;) {
        const long long n = under.read(&inner, chunk, sizeof chunk);
        if (n < 0 || (n > 0 && !take(at, chunk, static_cast<std::size_t>(n)))) {
            whole = false;
            break;
        }
        if (n == 0) {
            break;
        }
        at += n;
    }
    whole = under.get_time(&inner, stamp) && whole;
    under.close(&inner, false);
    return whole;
}

// The drive's own file copied whole into data.
bool copy_own(const resolved& place, overlay_data* data, dos::ftime* stamp)
{
    return read_own(place, stamp, [data](long long at, const char* bytes, std::size_t count) {
        return grow(data, at, bytes, count);
    });
}

// Whether the drive's own file holds exactly data: false when it differs
// or cannot be read.
bool own_equals(const resolved& place, const overlay_data& data)
{
    char held[65536];
    long long seen = 0;
    dos::ftime stamp{};
    const bool read = read_own(place, &stamp, [&](long long at, const char* bytes, std::size_t count) {
        seen = at + static_cast<long long>(count);
        for (std::size_t done = 0; done < count;) {
            const long long n = data.read(at + static_cast<long long>(done), held, std::min(sizeof held, count - done));
            if (n <= 0 || std::memcmp(held, bytes + done, static_cast<std::size_t>(n)) != 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    });
    return read && seen == data.size();
}

// The size of the drive's own file at a resolved place, 0 when unknown.
long long own_size(const resolved& place)
{
    if (!place.exists || place.is_directory) {
        return 0;
    }
    const drive_ops& under = *layers[place.drive].under;
    handle inner{};
    inner.drive = place.drive;
    if (!under.open(place, dos::open_read_only | dos::open_binary, 0, &inner)) {
        return 0;
    }
    const long long size = under.size(&inner);
    under.close(&inner, false);
    return size < 0 ? 0 : size;
}

// Whether the drive's own file there takes writes (a plain file, not
// read-only to DOS), asked of a folder's by opening it in place for
// writing.
bool own_writable(const resolved& place)
{
    if (!place.exists || place.is_directory) {
        return false;
    }
    if (!image_path(place.drive).empty()) {
        return image_file_writable(place);  // an image's file is not opened in place for writing
    }
    const drive_ops& under = *layers[place.drive].under;
    handle inner{};
    inner.drive = place.drive;
    if (!under.open(place, dos::open_write_only | dos::open_binary, 0, &inner)) {
        return false;
    }
    under.close(&inner, false);
    return true;
}

bool overlay_resolve(int drive_number, const std::vector<std::string>& names, resolved* out)
{
    // Beneath a directory the run made, everything is the overlay's.
    bool made = false;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const std::vector<std::string> above(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        const node* n = node_at(drive_number, above);
        if (n != nullptr && n->directory) {
            made = true;
        } else if (n != nullptr && !n->removed) {
            fail(full_dos_path(drive_number, above) + " is a file");
            return false;
        } else if (made || n != nullptr) {
            fail(full_dos_path(drive_number, above) + " does not exist", true);
            return false;
        }
    }
    resolved result{};
    if (made) {
        const drive& d = drives[drive_number];
        result.drive = drive_number;
        result.names = names;
        result.entry = names.back();
        result.host = d.root + "/" + joined(names, '/');
    } else if (!layers[drive_number].under->resolve(drive_number, names, &result)) {
        return false;
    }
    const node* last = names.empty() ? nullptr : node_at(drive_number, names);
    if (last != nullptr) {
        result.exists = !last->removed;
        result.is_directory = last->directory;
        result.is_link = false;
    }
    *out = result;
    return true;
}

bool overlay_writable(int drive_number, std::string* why)
{
    return layers[drive_number].under->writable(drive_number, why);
}

bool overlay_open(const resolved& place, int access, unsigned mode, handle* entry)
{
    layer& l = layers[place.drive];
    node* n = node_at(place.drive, place.names);
    const access_kind kind = access_of(access);
    const bool from_start = !place.exists || (access & dos::open_truncate) != 0;
    auto file = std::make_unique<open_file>();
    file->names = place.names;
    file->drive = place.drive;
    if (n == nullptr && !from_start && kind == access_kind::read) {
        file->own = true;
        file->inner.drive = place.drive;
        if (!l.under->open(place, access, mode, &file->inner)) {
            return false;
        }
    } else if (from_start) {
        if (place.exists && (n != nullptr ? n->read_only : !own_writable(place))) {
            return false;
        }
        const long long given = n != nullptr ? n->bytes.size() : place.exists ? own_size(place) : 0;
        file->was_there = n != nullptr ? n->was_there : place.exists;
        file->read_only = (mode & dos::mode_write) == 0;
        entry->replacing = true;
        entry->given_back = given;
        give_back(place.drive, given);
    } else {
        // Written or read where it is: the overlay's copy, made now.
        if (n == nullptr) {
            if (kind != access_kind::read && !own_writable(place)) {
                return false;
            }
            node copy;
            copy.was_there = true;
            if (!copy_own(place, &copy.bytes, &copy.stamp)) {
                return false;
            }
            n = &l.nodes[place.names];
            *n = std::move(copy);
        } else if (kind != access_kind::read && n->read_only) {
            return false;
        }
        file->in_place = true;
    }
    const int number = next_file++;
    open_files[number] = std::move(file);
    entry->file = number;
    return true;
}

overlay_data* data_of(open_file* file)
{
    return file->in_place ? &layers[file->drive].nodes[file->names].bytes : &file->data;
}

long long overlay_read(handle* entry, void* bytes, std::size_t count)
{
    open_file* file = file_of(entry);
    if (file == nullptr) {
        return -1;
    }
    if (file->own) {
        return layers[entry->drive].under->read(&file->inner, bytes, count);
    }
    const long long n = data_of(file)->read(file->position, bytes, count);
    if (n > 0) {
        file->position += n;
    }
    return n;
}

long long overlay_write(handle* entry, const void* bytes, std::size_t count)
{
    open_file* file = file_of(entry);
    if (file == nullptr || file->own) {
        return -1;
    }
    if (!grow(data_of(file), file->position, bytes, count)) {
        return -1;
    }
    file->position += static_cast<long long>(count);
    return static_cast<long long>(count);
}

long long overlay_seek(handle* entry, long long offset, int whence)
{
    open_file* file = file_of(entry);
    if (file == nullptr) {
        return -1;
    }
    if (file->own) {
        return layers[entry->drive].under->seek(&file->inner, offset, whence);
    }
    const long long base = whence == 0 ? 0 : whence == 1 ? file->position : data_of(file)->size();
    if (base + offset < 0) {
        return -1;
    }
    file->position = base + offset;
    return file->position;
}

long long overlay_size(handle* entry)
{
    open_file* file = file_of(entry);
    if (file == nullptr) {
        return -1;
    }
    return file->own ? layers[entry->drive].under->size(&file->inner) : data_of(file)->size();
}

dos::ftime now_stamp()
{
    return to_dos(std::time(nullptr));
}

bool overlay_close(handle* entry, bool keep)
{
    const auto found = open_files.find(entry->file);
    if (found == open_files.end()) {
        return false;
    }
    std::unique_ptr<open_file> file = std::move(found->second);
    open_files.erase(found);
    entry->file = -1;
    if (file->own) {
        return layers[entry->drive].under->close(&file->inner, false);
    }
    if (file->in_place) {
        return true;
    }
    if (!keep || entry->failed) {
        give_back(entry->drive, entry->size);
        take(entry->drive, entry->given_back);
        return keep ? false : true;
    }
    node& n = layers[entry->drive].nodes[file->names];
    n = node{};
    n.bytes = std::move(file->data);
    n.stamp = file->stamped ? file->stamp : now_stamp();
    n.read_only = file->read_only;
    n.was_there = file->was_there;
    return true;
}

bool overlay_get_time(handle* entry, dos::ftime* stamp)
{
    open_file* file = file_of(entry);
    if (file == nullptr) {
        return false;
    }
    if (file->own) {
        return layers[entry->drive].under->get_time(&file->inner, stamp);
    }
    if (file->in_place) {
        *stamp = layers[entry->drive].nodes[file->names].stamp;
    } else {
        *stamp = file->stamped ? file->stamp : now_stamp();
    }
    return true;
}

bool overlay_set_time(handle* entry, const dos::ftime& stamp)
{
    open_file* file = file_of(entry);
    if (file == nullptr || file->own) {
        return false;
    }
    if (file->in_place) {
        layers[entry->drive].nodes[file->names].stamp = stamp;
    } else {
        file->stamped = true;
        file->stamp = stamp;
    }
    return true;
}

bool overlay_same_file(const resolved& first, const resolved& second)
{
    if (node_at(first.drive, first.names) == nullptr && node_at(second.drive, second.names) == nullptr) {
        return layers[first.drive].under == layers[second.drive].under &&
               layers[first.drive].under->same_file(first, second);
    }
    return first.drive == second.drive && first.names == second.names;
}

long long overlay_free_space(int drive_number)
{
    return layers[drive_number].under->free_space(drive_number);
}

int overlay_make_directory(const resolved& place)
{
    node n;
    n.directory = true;
    layers[place.drive].nodes[place.names] = std::move(n);
    return 0;
}

int overlay_remove(const resolved& place)
{
    layer& l = layers[place.drive];
    node* n = node_at(place.drive, place.names);
    long long size = 0;
    if (n != nullptr) {
        if (n->read_only) {
            return -1;
        }
        size = n->bytes.size();
        const bool was_there = n->was_there;
        *n = node{};
        n->was_there = was_there;
    } else {
        if (!own_writable(place)) {
            return -1;
        }
        size = own_size(place);
        node gone;
        gone.was_there = true;
        n = &(l.nodes[place.names] = std::move(gone));
    }
    n->removed = true;
    give_back(place.drive, size);
    return 0;
}

void overlay_unmount(int drive_number)
{
    layer& l = layers[drive_number];
    const drive_ops* under = l.under;
    l = layer{};
    if (under != nullptr) {
        under->unmount(drive_number);
    }
}

const drive_ops overlay_drive_ops = {
    .resolve = overlay_resolve,
    .writable = overlay_writable,
    .open = overlay_open,
    .read = overlay_read,
    .write = overlay_write,
    .seek = overlay_seek,
    .size = overlay_size,
    .close = overlay_close,
    .get_time = overlay_get_time,
    .set_time = overlay_set_time,
    .same_file = overlay_same_file,
    .free_space = overlay_free_space,
    .make_directory = overlay_make_directory,
    .remove = overlay_remove,
    .unmount = overlay_unmount,
};

// ---- The plan. ----

std::string date_text(const dos::ftime& stamp)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (stamp.ft_date >> 9),
                  (stamp.ft_date >> 5) & 0xFu, stamp.ft_date & 0x1Fu, static_cast<unsigned>(stamp.ft_time >> 11),
                  (stamp.ft_time >> 5) & 0x3Fu, (stamp.ft_time & 0x1Fu) * 2);
    return text;
}

// Lines of a text, each with its line end as written.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return lines;
}

void add_line(std::string* out, char mark, const std::string& line)
{
    *out += mark;
    *out += line;
    if (line.empty() || line.back() != '\n') {
        *out += "\n\\ No newline at end of file\n";
    }
}

std::string range(std::size_t start, std::size_t count)
{
    // diff -u: a range of one line is its number alone; an empty one names
    // the line before it.
    if (count == 1) {
        return std::to_string(start + 1);
    }
    return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

// A unified diff with three lines of context, as diff -u writes it.
std::string unified_diff(const std::string& name, const std::string& before, bool existed, const std::string& after)
{
    const std::vector<std::string> a = lines_of(before);
    const std::vector<std::string> b = lines_of(after);
    // The longest common subsequence, from the ends.
    std::vector<std::vector<unsigned>> common(a.size() + 1, std::vector<unsigned>(b.size() + 1, 0));
    for (std::size_t i = a.size(); i-- > 0;) {
        for (std::size_t j = b.size(); j-- > 0;) {
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    // The edit script: ' ', '-' or '+' with the line's index.
    std::vector<std::pair<char, std::size_t>> script;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            script.emplace_back(' ', i++);
            ++j;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
            // Removals first, as diff -u lists them.
            script.emplace_back('-', i++);
        } else {
            script.emplace_back('+', j++);
        }
    }
    std::string out = "--- " + (existed ? name : std::string("/dev/null")) + "\n+++ " + name + "\n";
    constexpr std::size_t context = 3;
    std::size_t k = 0;
    while (k < script.size()) {
        if (script[k].first == ' ') {
            ++k;
            continue;
        }
        // A hunk: from context lines before this change to context lines
        // after the last change closer than twice the context.
        std::size_t first = k >= context ? k - context : 0;
        while (first < k && script[first].first != ' ') {
            ++first;
        }
        std::size_t last = k;
        for (std::size_t m = k; m < script.size(); ++m) {
            if (script[m].first != ' ') {
                last = m;
            } else if (m - last > 2 * context) {
                break;
            }
        }
        const std::size_t end = std::min(script.size(), last + context + 1);
        std::size_t a_start = 0;
        std::size_t b_start = 0;
        for (std::size_t m = 0; m < first; ++m) {
            a_start += script[m].first != '+' ? 1 : 0;
            b_start += script[m].first != '-' ? 1 : 0;
        }
        std::size_t a_count = 0;
        std::size_t b_count = 0;
        std::string body;
        for (std::size_t m = first; m < end; ++m) {
            const auto& [mark, index] = script[m];
            a_count += mark != '+' ? 1 : 0;
            b_count += mark != '-' ? 1 : 0;
            add_line(&body, mark, mark == '+' ? b[index] : a[index]);
        }
        out += "@@ -" + range(a_start, a_count) + " +" + range(b_start, b_count) + " @@\n" + body;
        k = end;
    }
    return out;
}

}  // namespace

void wrap_in_overlay(int drive_number)
{
    drive& d = drives[drive_number];
    if (!d.mounted || d.ops == &overlay_drive_ops) {
        return;
    }
    layers[drive_number] = layer{};
    layers[drive_number].under = d.ops;
    layers[drive_number].free_left = d.free_left;
    d.ops = &overlay_drive_ops;
}

void unwrap_overlay(int drive_number)
{
    drive& d = drives[drive_number];
    if (!d.mounted || d.ops != &overlay_drive_ops) {
        return;
    }
    layer& l = layers[drive_number];
    d.ops = l.under;
    d.free_left = l.free_left;
    l = layer{};
}

namespace {

bool beneath(const std::vector<std::string>& names, const std::vector<std::string>& folder)
{
    return names.size() > folder.size() && std::equal(folder.begin(), folder.end(), names.begin());
}

}  // namespace

int remove_overlaid_directory(const char* dos_path)
{
    resolved place{};
    if (!resolve(dos_path, &place) || !place.exists || !place.is_directory || place.names.empty() ||
        drives[place.drive].ops != &overlay_drive_ops) {
        return -1;
    }
    layer& l = layers[place.drive];
    for (const auto& [names, n] : l.nodes) {
        if (beneath(names, place.names) && !n.removed) {
            return 1;
        }
    }
    if (node_at(place.drive, place.names) != nullptr) {
        // Made by the run: what it wrote there goes with it.
        for (auto it = l.nodes.begin(); it != l.nodes.end();) {
            it = beneath(it->first, place.names) || it->first == place.names ? l.nodes.erase(it) : std::next(it);
        }
        return 0;
    }
    // The drive's own entries (a folder's, or an image's), each deleted in
    // the overlay or not.
    const int root_fd = drives[place.drive].root_fd;
    std::vector<std::string> own;
    if (root_fd >= 0) {
        own = folder_entries(root_fd, place.target);
    } else if (image_path(place.drive).empty() || !image_list(place.drive, place.names, &own)) {
        return -1;
    }
    for (const std::string& name : own) {
        std::vector<std::string> names = place.names;
        names.push_back(dos_upper(name));
        const node* n = node_at(place.drive, names);
        if (n == nullptr || !n->removed) {
            return 1;
        }
    }
    // The drive's own: the deletions beneath stay in the plan.
    node gone;
    gone.removed = true;
    gone.was_there = true;
    gone.folder_removed = true;
    l.nodes[place.names] = std::move(gone);
    return 0;
}

bool overlay_active()
{
    return std::any_of(std::begin(drives), std::end(drives),
                       [](const drive& d) { return d.mounted && d.ops == &overlay_drive_ops; });
}

bool overlay_overflowed()
{
    return overflowed;
}

std::string overlay_overflow_reason()
{
    return overflow_reason;
}

std::string overlay_plan(std::string* diffs)
{
    diffs->clear();
    std::string folders;
    std::string files;
    std::string deleted;
    std::string folders_removed;
    for (int number = 0; number < drive_count; ++number) {
        const layer& l = layers[number];
        if (l.under == nullptr) {
            continue;
        }
        for (const auto& [names, n] : l.nodes) {
            const std::string path = full_dos_path(number, names);
            resolved place{};
            const bool own = n.was_there && l.under->resolve(number, names, &place) && place.exists;
            if (n.folder_removed) {
                folders_removed = "remove directory " + path + "\n" + folders_removed;
            } else if (n.directory) {
                folders += "make directory " + path + "\n";
            } else if (n.removed) {
                deleted += "delete " + path + (own ? "" : " (made by the run)") + "\n";
            } else {
                const bool same = own && own_equals(place, n.bytes);
                files += std::string(own ? "replace " : "create ") + path + " " + std::to_string(n.bytes.size()) +
                         " bytes " + date_text(n.stamp) + (own ? (same ? " same content" : " content differs") : "") +
                         "\n";
                if (names.size() == 1 && names[0] == "AUTOEXEC.BAT" && !same) {
                    std::string old_bytes;
                    std::string new_bytes;
                    dos::ftime old_stamp{};
                    if (own) {
                        read_own(place, &old_stamp, [&old_bytes](long long, const char* bytes, std::size_t count) {
                            old_bytes.append(bytes, count);
                            return true;
                        });
                    }
                    n.bytes.whole(&new_bytes);
                    *diffs += unified_diff(path, old_bytes, own, new_bytes);
                }
            }
        }
    }
    return folders + files + deleted + folders_removed;
}

}  // namespace host::dos_state
