// Host files that qninst writes for the user (saved answers, a recorded
// run, screenshots): the new bytes go into a file beside the old one and
// take its place in one step, so the old file stays whole until the new one
// is. Only a plain file is ever replaced: a name that holds a pipe, a device
// or a folder is refused, and a symbolic link to a plain file is written
// through, the file it names replaced and the link kept.
#include "platform/host/machine/host_file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/dos/replacing_file.h"

namespace host::internal {

bool output_target(const std::string& path, std::string* target_file, std::string* error)
{
    if (path.empty() || path.back() == '/') {
        *error = "not a file name";
        return false;
    }
    std::string target = path;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) == 0) {
        struct stat named {};
        if (S_ISLNK(entry.st_mode) && ::stat(path.c_str(), &named) != 0) {
            *error = "a symbolic link to no file";
            return false;
        }
        if (!S_ISREG(S_ISLNK(entry.st_mode) ? named.st_mode : entry.st_mode)) {
            *error = "not a regular file";
            return false;
        }
        if (S_ISLNK(entry.st_mode)) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (real == nullptr) {
                *error = std::strerror(errno);
                return false;
            }
            target = real;
            std::free(real);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        *error = std::strerror(errno);
        return false;
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write into " + folder;
        return false;
    }
    *target_file = target;
    return true;
}

bool replace_host_file(const std::string& path, const std::string& bytes, std::string* error)
{
    // Checked again as it is written: the name may have been taken by
    // something else while the run went on.
    std::string target;
    if (!output_target(path, &target, error)) {
        return false;
    }
    replacing_file out;
    if (out.open(target) && out.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) &&
        out.commit()) {
        return true;
    }
    *error = std::strerror(errno);
    out.abandon();
    return false;
}

}  // namespace host::internal
