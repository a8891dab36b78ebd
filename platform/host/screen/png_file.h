// Screenshots: the screen as a PNG file.
#pragma once

#include <cstdint>
#include <string>

namespace host::layer {

bool write_png_file(const std::string& path, const std::uint8_t* pixels, std::string* error);
// Writes the screen to path (a regular file, or a link to one, replaced
// whole); a failure is reported on stderr as "qninst: WHAT PATH: cannot
// write the file: reason", false, and the run goes on.
bool save_screenshot(const std::string& path, const char* what);

}  // namespace host::layer
