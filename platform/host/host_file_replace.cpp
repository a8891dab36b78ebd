// Host files that qninst writes for the user (saved answers, a recorded
// run): the new text goes into a file beside the old one and takes its
// place in one step, so the old file stays whole until the new one is.
#include <string>

#include "platform/host/internal.h"
#include "platform/host/replacing_file.h"

namespace host::internal {

bool replace_host_file(const std::string& path, const std::string& text)
{
    replacing_file out;
    return out.open(path) && out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && out.commit();
}

}  // namespace host::internal
