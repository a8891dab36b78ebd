// searchpath: a file looked for in the current directory, then in each
// directory of the DOS PATH in order.
#include <cstring>
#include <string>

#include "platform/host/dos/dos_state.h"

namespace host::dos_state {

namespace {

char found_path[dos::MAXPATH];

// The full DOS path of a regular file named by a path, "" when none.
std::string existing_file(const std::string& dos_path)
{
    resolved place{};
    if (!resolve(dos_path.c_str(), &place) || !place.exists || place.is_directory || place.names.empty()) {
        return "";
    }
    return full_dos_path(place.drive, place.names);
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first match: the current directory, then the PATH directories. A
// name with a drive or directory is looked for only where it says.
std::string first_match(const std::string& name)
{
    std::string match = existing_file(name);
    if (!match.empty() || name.find_first_of(":\\/") != std::string::npos) {
        return match;
    }
    std::size_t start = 0;
    while (match.empty() && start <= dos_path_variable.size()) {
        std::size_t end = dos_path_variable.find(';', start);
        if (end == std::string::npos) {
            end = dos_path_variable.size();
        }
        const std::string directory = trimmed(dos_path_variable.substr(start, end - start));
        if (!directory.empty()) {
            const bool has_separator = directory.back() == '\\' || directory.back() == '/' || directory.back() == ':';
            match = existing_file(directory + (has_separator ? "" : "\\") + name);
        }
        start = end + 1;
    }
    return match;
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

const char* searchpath(const char* file)
{
    if (file == nullptr || *file == '\0') {
        return nullptr;
    }
    const std::string match = first_match(file);
    if (match.empty() || match.size() >= sizeof found_path) {
        return nullptr;
    }
    std::memcpy(found_path, match.c_str(), match.size() + 1);
    return found_path;
}

}  // namespace dos
