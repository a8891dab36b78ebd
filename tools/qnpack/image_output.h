// The places on FAT disk images that qnpack writes into: how a path names
// one, the drive that writes into an image, and new floppy images holding a
// distribution.
//
// A path is on an image when it is written IMAGE:\PATH and the part before
// the first ":\" names an existing regular file: "disk.img:\QN" is the
// folder QN on the image disk.img, "disk.img:\" its root. Anything else is a
// host path. Reading a file on an image needs nothing more; writing into one
// needs --write-image, so that a user's disk is changed only when they ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/dos/replacing_file.h"

namespace qnpack {

constexpr const char* write_image_option = "--write-image";

// Splits an image path into the image and the DOS path on it, without
// drive and leading or trailing backslash ("QN\DIST", "" for the root).
// false for a host path.
bool split_image_path(const std::string& path, std::string& image, std::string& inside);

// The one line that refuses a write into an image without --write-image.
std::string read_only_image_text(const std::string& image);

// Mounts the image as drive letter, writable: false with a one-line reason.
bool mount_writable_image(char letter, const std::string& image, std::string& error);

// Makes the folder inside (as split_image_path gives it) on the drive, each
// missing level in turn, and makes it the drive's current folder. false
// with a one-line reason.
bool enter_dos_folder(char drive, const std::string& inside, std::string& error);

// The DOS path of a name in a folder of a drive: "C:\QN\QNE.EX_".
std::string dos_path_in(char drive, const std::string& inside, const std::string& name);

// Writes bytes into the DOS file at dos_path, replacing a file there whole
// once all went out. false with a one-line reason; the file is then as it was.
bool write_dos_file(const std::string& dos_path, const std::vector<std::uint8_t>& bytes, std::string& error);

// A new floppy image at a host path, built under a temporary name beside it
// and mounted as a writable drive; it takes its name in one step, synced,
// once finish succeeds. Until then, and after any failure, a file at the
// path is as it was.
class new_floppy {
public:
    // Refuses a path that exists and is not a regular file, formats the
    // temporary image and mounts it as the drive. false with a one-line reason.
    bool start(const std::string& path, unsigned kilobytes, char drive, std::string& error);
    // Lets go of the drive and puts the image in place. false with a
    // one-line reason (nothing replaced).
    bool finish(std::string& error);
    // Lets go of the drive and removes the temporary image.
    void abandon();

private:
    host::replacing_file file_;
    std::string temporary_path_;
};

}  // namespace qnpack
