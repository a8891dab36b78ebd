// make_demo: writes the demo distribution into a folder.
//   make_demo DIR
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/demo/distribution.h"

namespace {

// These values are also spelled out in usage_text, so change both together.
constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

const char usage_text[] =
    "Usage: make_demo DIR\n"
    "Write the eleven files of the Quintrel 3.01 demo distribution into DIR\n"
    "(created when missing), the same bytes on every run, all dated 1 June 1993.\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "\n"
    "Example: make_demo build/demo\n"
    "Exit codes: 0 written, 1 a file could not be written, 2 bad usage.\n";

// Every file gets the same date, so that copies made by the installer are
// alike too.
void set_release_date(const std::filesystem::path& path)
{
    using namespace std::chrono;
    // Noon UTC rather than midnight keeps the local date at 1 June in zones from 12 hours behind
    // to just under 12 ahead.
    const sys_seconds release = sys_days{year{1993} / June / 1} + hours{12};
    std::error_code ec;
    std::filesystem::last_write_time(path, file_clock::from_sys(release), ec);
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Binary mode keeps line ends and packed bytes unchanged on systems that translate text; trunc
    // drops the rest of a longer old file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk may show only here. The stream keeps earlier
    // failures, so one test covers open, write and close. The date is set afterwards because a
    // later write would replace it.
    out.close();
    if (!out) {
        return false;
    }
    set_release_date(path);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("make_demo (qninst) 3.1.0");
        return exit_ok;
    }
    // The count is tested first, so argv[1] is read only when it was given. A folder whose name
    // starts with a dash can be passed as ./-name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "make_demo: expected one folder argument\nTry 'make_demo --help'.\n");
        return exit_usage;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // The return value is also false for a folder that already exists, so ec decides.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "make_demo: %s: %s\n", argv[1], ec.message().c_str());
        return exit_failed;
    }
    const std::vector<demo::distribution_file> files = demo::make_distribution();
    if (files.empty()) {
        std::fprintf(stderr, "make_demo: the payloads leave no room for NOTES\n");
        return exit_failed;
    }
    // Stops at the first failure; files written before it stay in the folder.
    for (const demo::distribution_file& f : files) {
        if (!write_file(dir / f.name, f.bytes)) {
            std::fprintf(stderr, "make_demo: %s: cannot write\n", (dir / f.name).string().c_str());
            return exit_failed;
        }
    }
    return exit_ok;
}
