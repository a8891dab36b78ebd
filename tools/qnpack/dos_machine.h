// The emulated DOS machine that qnpack's list, extract and test run the
// installer's extraction code on: the packed file's folder as drive D:,
// the output folder as drive C: (current).
#pragma once

#include <string>

namespace qnpack {

struct mounted_input {
    std::string dos_path;     // the packed file as DOS sees it ("D:\QNE.EX_")
    std::string copy_folder;  // a private folder holding a copy, or ""
};

// Resets the machine and mounts the folder of host_file as D:. A file whose
// name DOS cannot hold (not 8.3, or shadowed by another name that DOS takes
// for it) is copied into a private folder under a DOS name first.
// "IMAGE:\DIR\NAME" names a file on a FAT disk image, mounted as D:. With an
// output folder, that folder is C: and C:\ is current; otherwise D:\ is.
// false with a one-line reason.
bool mount_input(const std::string& host_file, const std::string& output_folder, mounted_input& input,
                 std::string& error);

// Ends the machine's use of the input and removes a private copy.
void release_input(mounted_input& input);

}  // namespace qnpack
