#include "tools/qnpack/packed_input.h"

#include <filesystem>
#include <system_error>

#include "platform/host.h"
#include "unpack/unpack_status.h"

namespace fs = std::filesystem;

namespace qnpack {

namespace {

constexpr char image_drive = 'D';
constexpr char output_drive = 'C';
// The buffer of the host file read, one at a time: pieces of 256 KiB, so
// that a large packed file costs a few dozen reads rather than one per
// 16 KiB.
constexpr std::size_t host_read_piece = 256 * 1024;
char host_read_buffer[host_read_piece];

std::string dos_path_on(char drive, const std::string& name)
{
    return std::string(1, drive) + ":\\" + name;
}

// With an output folder, that folder is C: and C:\ is current.
bool mount_output(const std::string& output_folder, std::string& error)
{
    if (output_folder.empty()) {
        return true;
    }
    if (!host::mount(output_drive, output_folder, -1, &error)) {
        return false;
    }
    dos::setdisk(output_drive - 'A');
    if (dos::getdisk() != output_drive - 'A' || dos::chdir(dos_path_on(output_drive, "").c_str()) != 0) {
        error = "cannot make the DOS drive current";
        return false;
    }
    return true;
}

std::size_t read_host(void* context, std::uint8_t* buffer, std::size_t count)
{
    return std::fread(buffer, 1, count, static_cast<std::FILE*>(context));
}

bool is_host_file(const void* context, const char* member_name)
{
    const auto* input = static_cast<const packed_input*>(context);
    const std::string member = host::host_path(dos_path_on(output_drive, member_name));
    std::error_code ec;
    return !member.empty() && fs::equivalent(member, input->host_file, ec) && !ec;
}

}  // namespace

bool open_input(const std::string& file, const std::string& output_folder, packed_input& input, std::string& error)
{
    input = packed_input{};
    host::reset_files();
    std::error_code ec;
    const std::size_t inside = file.find(":\\");
    if (inside != std::string::npos && inside > 0 && fs::is_regular_file(file.substr(0, inside), ec)) {
        // "disk.img:\DIR\QNE.EX_": a file on a disk image.
        if (!host::mount(image_drive, file.substr(0, inside), -1, &error) || !mount_output(output_folder, error)) {
            return false;
        }
        input.image_stream = dos::fopen(dos_path_on(image_drive, file.substr(inside + 2)).c_str(), "rb");
        if (input.image_stream == nullptr) {
            error = unpack_outcome_text(unpack_cannot_open);
            return false;
        }
        input.source = dos_file_source(input.image_stream);
        return true;
    }
    if (!fs::is_regular_file(file, ec)) {
        error = fs::exists(file, ec) ? "not a regular file" : "no such file";
        return false;
    }
    if (!mount_output(output_folder, error)) {
        return false;
    }
    input.host_file = file;
    input.host_stream = std::fopen(file.c_str(), "rb");
    if (input.host_stream == nullptr) {
        error = unpack_outcome_text(unpack_cannot_open);
        return false;
    }
    std::setvbuf(input.host_stream, host_read_buffer, _IOFBF, sizeof host_read_buffer);
    input.source = unpack_source{read_host, input.host_stream};
    return true;
}

void close_input(packed_input& input)
{
    if (input.host_stream != nullptr) {
        std::fclose(input.host_stream);
    }
    if (input.image_stream != nullptr) {
        dos::fclose(input.image_stream);
    }
    input = packed_input{};
    host::reset_files();
}

packed_file_self input_self(const packed_input& input)
{
    if (input.host_file.empty()) {
        // A disk image is read only, and never the output folder.
        return packed_file_self{};
    }
    return packed_file_self{is_host_file, &input};
}

std::string output_failure_reason()
{
    std::string reason = dos::failure_reason();
    const std::string drive = std::string("drive ") + output_drive + ":";
    if (reason.compare(0, drive.size(), drive) == 0) {
        reason.replace(0, drive.size(), "the output folder");
    }
    return reason;
}

}  // namespace qnpack
