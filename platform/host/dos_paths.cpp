// DOS paths to host paths: drive letter, names checked against what DOS can
// hold, "." and ".." applied to the names, each name looked up without
// regard to case in the mounted folder, and nothing outside that folder.
#include <cstring>

#include "platform/host/dos_image_drives.h"
#include "platform/host/dos_state.h"

namespace host::dos_state {

drive drives[drive_count];
int current_drive = 0;
std::string dos_path_variable;
std::string failure;
bool failure_missing_directory = false;

void fail(const std::string& reason, bool missing_directory)
{
    failure = reason;
    failure_missing_directory = missing_directory;
}

std::string drive_name(int drive_number)
{
    return std::string("drive ") + static_cast<char>('A' + drive_number) + ":";
}

namespace {

std::string upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        c = static_cast<char>(dos::toupper(c));
    }
    return result;
}

bool forbidden_in_name(unsigned char c)
{
    return c < 0x20 || std::strchr(" \"*+,/:;<=>?[]|\\", c) != nullptr;
}

// An 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more.
bool valid_name(const std::string& name)
{
    const std::size_t dot = name.find('.');
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    if (base < 1 || base > 8) {
        return false;
    }
    if (dot != std::string::npos) {
        const std::size_t extension = name.size() - dot - 1;
        if (extension < 1 || extension > 3 || name.find('.', dot + 1) != std::string::npos) {
            return false;
        }
    }
    for (char c : name) {
        if (c != '.' && forbidden_in_name(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// DOS's character devices answer to these names in every directory,
// whatever the extension: a file of that name cannot be made or opened.
bool device_name(const std::string& upper_name)
{
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    const std::string base = upper_name.substr(0, upper_name.find('.'));
    for (const char* device : devices) {
        if (base == device) {
            return true;
        }
    }
    const bool numbered = base.size() == 4 && base[3] >= '1' && base[3] <= '9';
    return numbered && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0);
}

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

const char* const leads_nowhere = ": a link that leads out of the drive, nowhere or in a loop";

// Why DOS cannot hold a name that valid_name or device_name refused.
std::string name_fault(const std::string& name)
{
    if (device_name(upper(name))) {
        return "the name of a DOS device";
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == ' ') {
            return "DOS names hold no blank";
        }
        if (u < 0x20) {
            return "DOS names hold no control character";
        }
        if (c != '.' && forbidden_in_name(u)) {
            return std::string("DOS names hold no ") + c;
        }
    }
    return "not a DOS name: at most 8 characters, a dot and 3 more";
}

// Applies the names of a path to a starting directory: "." stays, ".."
// goes up (not above the root), others are checked and made upper case.
// A name refused is left in bad.
bool apply_names(const char* text, std::vector<std::string>* names, std::string* bad)
{
    std::string piece;
    for (const char* p = text;; ++p) {
        if (*p != '\0' && !is_separator(*p)) {
            piece += *p;
            continue;
        }
        if (piece == "..") {
            if (!names->empty()) {
                names->pop_back();
            }
        } else if (piece == "." || (piece.empty() && *p == '\0')) {
            // nothing: a trailing separator names the directory itself
        } else if (!valid_name(piece) || device_name(upper(piece))) {
            *bad = piece;
            return false;
        } else {
            names->push_back(upper(piece));
        }
        if (*p == '\0') {
            return true;
        }
        piece.clear();
    }
}

// A place beneath a drive's root: the host names leading to it, none of
// them a link or "..".
struct place_beneath {
    int root_fd;
    const std::string* root;
    std::vector<std::string> names;
};

std::string joined_by(const std::vector<std::string>& names, char separator)
{
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty()) {
            result += separator;
        }
        result += name;
    }
    return result;
}

std::string relative_path(const std::vector<std::string>& names)
{
    return joined_by(names, '/');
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

// The entry of a host folder that a DOS name stands for: the upper-case
// spelling when it exists, else the first entry (in name order) whose
// upper-case form is that name. "" when none.
std::string find_entry(const place_beneath& folder, const std::string& name)
{
    if (inspect_beneath(folder.root_fd, relative_path(folder.names, name), false).exists) {
        return name;
    }
    std::string best;
    for (const std::string& candidate : folder_entries(folder.root_fd, relative_path(folder.names))) {
        if (upper(candidate) == name && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    return best;
}

}  // namespace

std::string joined(const std::vector<std::string>& names)
{
    return joined_by(names, '\\');
}

std::string full_dos_path(int drive_number, const std::vector<std::string>& names)
{
    std::string result(1, static_cast<char>('A' + drive_number));
    return result + ":\\" + joined(names);
}

bool resolve(const char* dos_path, resolved* out)
{
    if (dos_path == nullptr || *dos_path == '\0') {
        fail("no path given");
        return false;
    }
    const char* rest = dos_path;
    int drive_number = current_drive;
    if (rest[0] != '\0' && rest[1] == ':') {
        const char letter = static_cast<char>(dos::toupper(rest[0]));
        if (letter < 'A' || letter > 'Z') {
            fail(std::string(dos_path, 2) + " is no drive");
            return false;
        }
        drive_number = letter - 'A';
        rest += 2;
    }
    const drive& d = drives[drive_number];
    if (!d.mounted) {
        fail(drive_name(drive_number) + " is not mounted");
        return false;
    }
    std::vector<std::string> names;
    if (is_separator(*rest)) {
        ++rest;
    } else {
        names = d.current;
    }
    std::string bad;
    if (!apply_names(rest, &names, &bad)) {
        names.push_back(bad);
        fail(full_dos_path(drive_number, names) + ": " + name_fault(bad));
        return false;
    }
    std::vector<std::string> directory(names.begin(), names.end() - (names.empty() ? 0 : 1));
    if (joined(directory).size() > max_directory_length) {
        fail(full_dos_path(drive_number, directory) + ": longer than the 63 characters DOS keeps of a directory");
        return false;
    }
    if (image_drive(drive_number)) {
        return image_resolve(drive_number, names, out);
    }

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

bool dos_name(const std::string& host_name)
{
    return valid_name(upper(host_name));
}

}  // namespace host::dos_state
