// libFuzzer target: any input as a packed file, extracted the way the
// installer extracts it, in a scratch folder mounted as C:.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "unpack/packed_file.h"

namespace {

// Bounds what one input can write: a member that wants more fails with a
// full drive, which is one of the outcomes worth reaching anyway.
constexpr long long drive_bytes = 64 << 10;

const std::string& scratch_folder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_extract-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    static const bool cleanup_registered = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(scratch_folder(), ec);
               }) == 0;
    }();
    (void)cleanup_registered;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& folder = scratch_folder();
    {
        std::ofstream out(folder + "/PACKED.PK", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    host::reset();
    std::string error;
    if (!host::mount('C', folder, drive_bytes, &error)) {
        std::abort();
    }
    dos::setdisk(2);
    dos::chdir("C:\\");
    extract_packed_file("PACKED.PK");
    host::reset();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
    return 0;
}
