#include "tools/qnpack/packed_input.h"

#include <filesystem>
#include <system_error>

#include "platform/host.h"
#include "tools/qnpack/image_output.h"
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

bool chdir_root(std::string& error)
{
    if (dos::chdir(dos_path_in(output_drive, "", "").c_str()) != 0) {
        error = "cannot make the DOS drive current";
        return false;
    }
    return true;
}

// With an output folder, that folder is C: and C:\ is current; with a
// folder on an image, the image is C: and that folder (made when missing)
// is current.
bool mount_output(const output_place& output, std::string& error)
{
    if (output.folder.empty()) {
        return true;
    }
    if (!(output.on_image ? mount_writable_image(output_drive, output.image, error)
                          : host::mount(output_drive, output.folder, -1, &error))) {
        return false;
    }
    dos::setdisk(output_drive - 'A');
    if (dos::getdisk() != output_drive - 'A') {
        error = "cannot make the DOS drive current";
        return false;
    }
    return output.on_image ? enter_dos_folder(output_drive, output.inside, error) : chdir_root(error);
}

std::size_t read_host(void* context, std::uint8_t* buffer, std::size_t count)
{
    return std::fread(buffer, 1, count, static_cast<std::FILE*>(context));
}

bool is_host_file(const void* context, const char* member_name)
{
    const auto* input = static_cast<const packed_input*>(context);
    const std::string member = host::host_path(dos_path_in(output_drive, "", member_name));
    std::error_code ec;
    return !member.empty() && fs::equivalent(member, input->host_file, ec) && !ec;
}

bool is_image_file(const void* context, const char* member_name)
{
    const auto* input = static_cast<const packed_input*>(context);
    return dos::samefile(input->image_path.c_str(), member_name) == 1;
}

}  // namespace

bool open_input(const std::string& file, const output_place& output, packed_input& input, std::string& error)
{
    input = packed_input{};
    host::reset_files();
    std::error_code ec;
    std::string image;
    std::string inside;
    if (split_image_path(file, image, inside)) {
        // "disk.img:\DIR\QNE.EX_": a file on a disk image, read from the
        // output drive when the output folder is on the same image.
        const bool on_output = output.on_image && fs::equivalent(image, output.image, ec);
        if ((!on_output && !host::mount(image_drive, image, -1, &error)) || !mount_output(output, error)) {
            return false;
        }
        input.image_path = dos_path_in(on_output ? output_drive : image_drive, "", inside);
        input.image_stream = dos::fopen(input.image_path.c_str(), "rb");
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
    if (!mount_output(output, error)) {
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
    if (!input.host_file.empty()) {
        return packed_file_self{is_host_file, &input};
    }
    if (input.image_path[0] == output_drive) {
        // On the image the output folder is on.
        return packed_file_self{is_image_file, &input};
    }
    return packed_file_self{};  // an image that is only read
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
