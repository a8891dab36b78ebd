// DOS paths: the drive letter, names checked against what DOS can hold and
// "." and ".." applied to them; the drive's kind then finds the names
// (drive_ops.h).
#include <cstring>

#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"

namespace host::dos_state {

drive drives[drive_count];
int current_drive = 0;
std::string dos_path_variable;
std::string failure;
bool failure_missing_directory = false;
unsigned long failure_count = 0;

void fail(const std::string& reason, bool missing_directory)
{
    ++failure_count;
    failure = reason;
    failure_missing_directory = missing_directory;
}

std::string drive_name(int drive_number)
{
    return std::string("drive ") + static_cast<char>('A' + drive_number) + ":";
}

namespace {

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

// Why DOS cannot hold a name that valid_name or device_name refused.
std::string name_fault(const std::string& name)
{
    if (device_name(dos_upper(name))) {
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
        } else if (!valid_name(piece) || device_name(dos_upper(piece))) {
            *bad = piece;
            return false;
        } else {
            names->push_back(dos_upper(piece));
        }
        if (*p == '\0') {
            return true;
        }
        piece.clear();
    }
}

}  // namespace

std::string joined(const std::vector<std::string>& names, char separator)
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

std::string dos_upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result) {
        c = static_cast<char>(dos::toupper(c));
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
    return d.ops->resolve(drive_number, names, out);
}

}  // namespace host::dos_state
