// Stand-ins for the DOS drive services while they are not linked in; any
// real definition replaces them.
#include <string>

#include "platform/host.h"
#include "platform/host/internal.h"

namespace host {

__attribute__((weak)) bool mount(char, const std::string&, long long, std::string* error)
{
    *error = "drives are not available";
    return false;
}

__attribute__((weak)) bool set_start(const std::string&, std::string*)
{
    return true;
}

__attribute__((weak)) void set_dos_path(const std::string&) {}

namespace internal {

__attribute__((weak)) void reset_dos() {}
__attribute__((weak)) void close_all_files() {}

}  // namespace internal
}  // namespace host
