/*
 * Writes files into FAT disk images through the emulated DOS services. split_image_path separates
 * an image from the folder inside it, mount_writable_image gives the image a drive letter, and
 * enter_dos_folder and write_dos_file then work on DOS paths of that drive. new_floppy formats a
 * fresh image under a temporary name and mounts it; after start succeeds, finish puts it in place
 * or abandon drops it. Mounts belong to the whole machine, and host::reset_files ends them.
 */
#include "tools/qnpack/image_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/image/fat_format.h"
#include "platform/host/image/image_journal.h"

namespace fs = std::filesystem;

namespace qnpack {

namespace {

// What failed, with the reason the DOS services gave for it: the reason of
// the last failure unless it is still the one from before the call
// (earlier), which a failure that gives none leaves in place.
std::string reason_or(const std::string& what, const std::string& earlier = "", const char* guess = "")
{
    // The texts are compared, so a new failure with the same words as the earlier one counts as
    // having no reason, and the guess is appended instead.
    const char* reason = dos::failure_reason();
    const bool has_reason = reason != nullptr && reason[0] != '\0' && earlier != reason;
    return has_reason ? what + ": " + reason : what + guess;
}

}  // namespace

bool split_image_path(const std::string& path, std::string& image, std::string& inside)
{
    const std::size_t at = path.find(":\\");
    std::error_code ec;
    if (at == std::string::npos || at == 0 || !fs::is_regular_file(path.substr(0, at), ec)) {
        return false;
    }
    image = path.substr(0, at);
    inside = path.substr(at + 2);
    // Trailing backslashes go so that later joins don't double them: "c.img:\QN\" gives "c.img"
    // and "QN", while "c.img:\" gives an empty inside, the root.
    while (!inside.empty() && inside.back() == '\\') {
        inside.pop_back();
    }
    return true;
}

std::string read_only_image_text(const std::string& image)
{
    return image + " is a disk image: qnpack writes into one only with " + write_image_option;
}

bool mount_writable_image(char letter, const std::string& image, std::string& error)
{
    return host::mount(letter, image, -1, &error, 0, true);
}

// The separator is added only between two non-empty parts: C, "QN" and "A.EXE" give "C:\QN\A.EXE",
// and with both parts empty the result is "C:\", the root.
std::string dos_path_in(char drive, const std::string& inside, const std::string& name)
{
    std::string path = std::string(1, drive) + ":\\" + inside;
    if (!inside.empty() && !name.empty()) {
        path += '\\';
    }
    return path + name;
}

bool enter_dos_folder(char drive, const std::string& inside, std::string& error)
{
    // One level at a time, as DOS makes them: each one missing on the way.
    for (std::size_t end = 0;; ++end) {
        end = inside.find('\\', end);
        const std::string level = inside.substr(0, end);
        const std::string path = dos_path_in(drive, level, "");
        // An existing level is recognized by entering it, and mkdir is tried only when that fails.
        // For "A\B" the levels are "A" and then "A\B"; an empty inside has no level to make.
        if (!level.empty() && dos::chdir(path.c_str()) != 0 && dos::mkdir(path.c_str()) != 0) {
            error = reason_or("cannot make the folder " + path);
            return false;
        }
        // The loop must stop here, because incrementing npos would wrap to 0 and start over from
        // the first level.
        if (end == std::string::npos) {
            break;
        }
    }
    const std::string folder = dos_path_in(drive, inside, "");
    // A level that was just made has not been entered yet, so the whole path is entered once more
    // at the end.
    if (dos::chdir(folder.c_str()) != 0) {
        error = reason_or("cannot enter the folder " + folder);
        return false;
    }
    return true;
}

bool write_dos_file(const std::string& dos_path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    // Copied before the first call, so that reason_or can tell a reason left from earlier apart
    // from one given by the calls below.
    const std::string earlier = dos::failure_reason();
    dos::FILE* out = dos::fopen(dos_path.c_str(), "wb");
    if (out == nullptr) {
        error = reason_or("cannot create " + dos_path, earlier, " (a read-only file?)");
        return false;
    }
    if (!bytes.empty() && dos::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        dos::fdiscard(out);
        error = reason_or("cannot write " + dos_path, earlier, " (drive full?)");
        return false;
    }
    if (dos::fclose(out) != 0) {
        error = reason_or("cannot write out " + dos_path, earlier, " (drive full?)");
        return false;
    }
    return true;
}

bool new_floppy::start(const std::string& path, unsigned kilobytes, char drive, std::string& error)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        error = path + ": not a plain file";
        return false;
    }
    if (!file_.open(path)) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    // The image is formatted through its descriptor but mounted by path, so the temporary name is
    // joined to the target's folder. The path is stored before anything can fail, as abandon needs
    // it to find the journal.
    temporary_path_ = (folder.empty() ? fs::path(file_.temporary_name()) : folder / file_.temporary_name()).string();
    std::string why;
    if (!host::fat_format::format_floppy(file_.fd(), kilobytes, host::fat_format::new_serial(), &why) ||
        !mount_writable_image(drive, temporary_path_, why)) {
        abandon();
        error = path + ": " + why;
        return false;
    }
    return true;
}

bool new_floppy::finish(std::string& error)
{
    // The machine gives up the image before the commit, so that no mount is still using the file
    // when it is put in place.
    host::reset_files();
    if (!file_.commit()) {
        error = std::string("cannot put the image in place: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void new_floppy::abandon()
{
    host::reset_files();
    // The path is empty when start failed before a temporary file was opened, and then there is no
    // journal to look for.
    if (!temporary_path_.empty()) {
        // A commit cut short may have left its journal beside the image.
        ::unlink(host::image_journal::journal_path(temporary_path_).c_str());
    }
    file_.abandon();
}

}  // namespace qnpack
