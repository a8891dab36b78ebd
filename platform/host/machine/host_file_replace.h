// The host files that output options write, replaced whole.
#pragma once

#include <string>

namespace host::internal {

// The file an output option (--save-answers, --record, --shot) writes, in
// *target: path, or the file a symbolic link there names; false with the
// reason when path names anything but a regular file (or nothing), or its
// folder cannot take a new file.
bool output_target(const std::string& path, std::string* target, std::string* error);
// Writes bytes to output_target(path) through a temporary file beside it
// that takes its place complete; false with the reason (the old file as it
// was) otherwise.
bool replace_host_file(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace host::internal
