#include "tools/qnpack/dos_machine.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/dos.h"
#include "platform/host.h"

namespace fs = std::filesystem;

namespace qnpack {

namespace {

constexpr char input_drive = 'D';
constexpr char output_drive = 'C';
// The DOS name a copied input gets.
constexpr char copy_name[] = "PACKED.DAT";

std::string dos_path_on(char drive, const std::string& name)
{
    return std::string(1, drive) + ":\\" + name;
}

// True when DOS, asked for dos_name on the input drive, reaches exactly
// this file.
bool dos_reaches(const fs::path& file, const std::string& dos_name)
{
    std::string reached = host::host_path(dos_path_on(input_drive, dos_name));
    std::error_code ec;
    return !reached.empty() && fs::equivalent(reached, file, ec) && !ec;
}

bool make_copy(const fs::path& file, mounted_input& input, std::string& error)
{
    std::string pattern = (fs::temp_directory_path() / "qnpack-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "cannot create a temporary folder for a copy";
        return false;
    }
    input.copy_folder = pattern;
    std::error_code ec;
    fs::copy_file(file, fs::path(pattern) / copy_name, ec);
    if (ec) {
        error = "cannot copy to a DOS name: " + ec.message();
        return false;
    }
    return true;
}

// With an output folder, that folder is C: and C:\ is current; otherwise
// the input drive's root is.
bool make_current(const std::string& output_folder, std::string& error)
{
    char current = input_drive;
    if (!output_folder.empty()) {
        if (!host::mount(output_drive, output_folder, -1, &error)) {
            return false;
        }
        current = output_drive;
    }
    dos::setdisk(current - 'A');
    if (dos::getdisk() != current - 'A' || dos::chdir(dos_path_on(current, "").c_str()) != 0) {
        error = "cannot make the DOS drive current";
        return false;
    }
    return true;
}

}  // namespace

bool mount_input(const std::string& host_file, const std::string& output_folder, mounted_input& input,
                 std::string& error)
{
    input = mounted_input{};
    host::reset_files();
    std::error_code ec;
    const std::size_t inside = host_file.find(":\\");
    if (inside != std::string::npos && inside > 0 && fs::is_regular_file(host_file.substr(0, inside), ec)) {
        // "disk.img:\DIR\QNE.EX_": a file on a disk image.
        input.dos_path = dos_path_on(input_drive, host_file.substr(inside + 2));
        return host::mount(input_drive, host_file.substr(0, inside), -1, &error) && make_current(output_folder, error);
    }
    if (!fs::is_regular_file(host_file, ec)) {
        error = fs::exists(host_file, ec) ? "not a regular file" : "no such file";
        return false;
    }
    fs::path file = fs::absolute(host_file, ec);
    if (!host::mount(input_drive, file.parent_path().string(), -1, &error)) {
        return false;
    }
    // The file's name in upper case, as DOS spells it.
    std::string name = file.filename().string();
    dos::strupr(name.data());
    if (!dos_reaches(file, name)) {
        // Not a name DOS can hold: read a copy instead.
        host::reset_files();
        if (!make_copy(file, input, error) || !host::mount(input_drive, input.copy_folder, -1, &error)) {
            return false;
        }
        name = copy_name;
    }
    input.dos_path = dos_path_on(input_drive, name);
    return make_current(output_folder, error);
}

void release_input(mounted_input& input)
{
    host::reset_files();
    if (!input.copy_folder.empty()) {
        std::error_code ec;
        fs::remove_all(input.copy_folder, ec);
        input.copy_folder.clear();
    }
}

}  // namespace qnpack
