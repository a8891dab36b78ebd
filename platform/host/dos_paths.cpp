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

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

// Applies the names of a path to a starting directory: "." stays, ".."
// goes up (not above the root), others are checked and made upper case.
bool apply_names(const char* text, std::vector<std::string>* names)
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
        } else if (!valid_name(piece)) {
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

// The entry of a host folder that a DOS name stands for: the upper-case
// spelling when it exists, else the first entry (in name order) whose
// upper-case form is that name. "" when none.
std::string find_entry(const std::string& folder, const std::string& name)
{
    if (inspect(folder + "/" + name, false).exists) {
        return name;
    }
    std::string best;
    for (const std::string& candidate : folder_entries(folder)) {
        if (upper(candidate) == name && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    return best;
}

bool inside(const std::string& root, const std::string& path)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root == "/" || path[root.size()] == '/'));
}

// A symbolic link is followed only when it ends inside the mounted folder.
bool link_stays_inside(const std::string& root, const std::string& path)
{
    const std::string target = canonical(path);
    return !target.empty() && inside(root, target);
}

}  // namespace

std::string joined(const std::vector<std::string>& names)
{
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty()) {
            result += '\\';
        }
        result += name;
    }
    return result;
}

std::string full_dos_path(int drive_number, const std::vector<std::string>& names)
{
    std::string result(1, static_cast<char>('A' + drive_number));
    return result + ":\\" + joined(names);
}

bool resolve(const char* dos_path, resolved* out)
{
    if (dos_path == nullptr || *dos_path == '\0') {
        return false;
    }
    const char* rest = dos_path;
    int drive_number = current_drive;
    if (rest[0] != '\0' && rest[1] == ':') {
        const char letter = static_cast<char>(dos::toupper(rest[0]));
        if (letter < 'A' || letter > 'Z') {
            return false;
        }
        drive_number = letter - 'A';
        rest += 2;
    }
    const drive& d = drives[drive_number];
    if (!d.mounted) {
        return false;
    }
    std::vector<std::string> names;
    if (is_separator(*rest)) {
        ++rest;
    } else {
        names = d.current;
    }
    if (!apply_names(rest, &names)) {
        return false;
    }
    std::vector<std::string> directory(names.begin(), names.end() - (names.empty() ? 0 : 1));
    if (joined(directory).size() > max_directory_length) {
        return false;
    }
    if (image_drive(drive_number)) {
        return image_resolve(drive_number, names, out);
    }

    std::string host = d.root;
    bool exists = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        const std::string entry = find_entry(host, names[i]);
        if (entry.empty()) {
            if (!last) {
                return false;
            }
            host += "/" + names[i];
            exists = false;
            break;
        }
        host += "/" + entry;
        if (inspect(host, false).is_link && !link_stays_inside(d.root, host)) {
            return false;
        }
        if (!last && !inspect(host, true).is_directory) {
            return false;
        }
    }
    const entry_info final_entry = inspect(host, true);
    out->drive = drive_number;
    out->names = names;
    out->host = host;
    out->exists = exists && final_entry.exists;
    out->is_directory = out->exists && final_entry.is_directory;
    return true;
}

}  // namespace host::dos_state
