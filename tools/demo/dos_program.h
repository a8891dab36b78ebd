// Minimal real DOS programs: an MZ executable that prints one line and ends
// with an exit code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The bytes of an .EXE that prints line (followed by CR LF) through INT 21h
// function 09h and ends through function 4Ch with exit_code. The line must
// not contain '$', which ends the text for DOS.
std::vector<uint8_t> line_printing_program(const std::string& line, uint8_t exit_code);

// An MZ header for a load module of the given size with its entry at
// CS:IP = 0:0 and a 256-byte stack after the module.
std::vector<uint8_t> mz_header(std::size_t module_bytes);

}  // namespace demo
