// The first form of the image journal: changes written in place, without a
// journal, so not yet safe against a crash midway.
#include "platform/host/image/image_journal.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace host::image_journal {

std::string journal_path(const std::string& image_path)
{
    return image_path + ".qnj";
}

bool commit(int image_fd, const std::string& /*image_path*/, const std::vector<change>& changes, std::string* error)
{
    if (::fdatasync(image_fd) != 0) {
        *error = std::string("cannot sync the image: ") + std::strerror(errno);
        return false;
    }
    for (const change& c : changes) {
        std::size_t done = 0;
        while (done < c.bytes.size()) {
            const ssize_t put = ::pwrite(image_fd, c.bytes.data() + done, c.bytes.size() - done,
                                         static_cast<off_t>(c.offset + done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                *error = std::string("cannot write the image: ") + std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
    }
    if (::fdatasync(image_fd) != 0) {
        *error = std::string("cannot sync the image: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool recover(int /*image_fd*/, const std::string& image_path, bool /*writable*/, std::string* error)
{
    if (::access(journal_path(image_path).c_str(), F_OK) == 0) {
        *error = "a journal is left beside the image: " + journal_path(image_path);
        return false;
    }
    return true;
}

}  // namespace host::image_journal
