// Program images of realistic variety for the demo's packed programs: an MZ
// header, code-like bytes, string tables and data tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct program_layout {
    std::size_t code_bytes;            // instruction-like bytes
    std::vector<std::string> strings;  // NUL-terminated texts after the code
    std::size_t table_bytes;           // smooth numeric tables (coordinates, curves)
    std::size_t zero_bytes;            // uninitialised data kept in the image
};

// An image laid out as given, its bytes chosen by seed.
std::vector<uint8_t> make_program_image(const program_layout& layout, uint64_t seed);

}  // namespace demo
