// Host files that qninst writes for the user (saved answers, a recorded
// run): the new text goes into a file beside the old one and takes its
// place in one step, so the old file stays whole until the new one is.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/host/internal.h"

namespace host::internal {

bool replace_host_file(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".qn-" + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace host::internal
