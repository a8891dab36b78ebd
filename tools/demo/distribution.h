// The demo distribution: the eleven files of the installer's table, with
// our own payloads, together exactly as large as the installer expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr long distribution_total_bytes = 230426;

struct distribution_file {
    std::string name;               // as in the installer's table: NOTES, QNINST.EXE, QUINTREL.EX_ ...
    std::string member;             // the name inside a packed file, "" for the two plain files
    std::vector<uint8_t> bytes;     // the file as distributed
    std::vector<uint8_t> unpacked;  // a packed file's member; the file itself for plain files
};

// The eleven files in the table's order. Empty when the payloads leave no
// room for NOTES (they never do as built).
std::vector<distribution_file> make_distribution();

}  // namespace demo
