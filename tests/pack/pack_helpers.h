// Shared pieces of the packer tests: the inputs that stress the format,
// reading a packed file's container, and decoding with the independent
// LZH decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

struct stress_input {
    const char* label;
    bytes data;
};

// Empty, one byte, window-sized, long runs, matches at distance 4096,
// random data, several blocks, single-symbol codes.
std::vector<stress_input> stress_inputs();
// The data of the stress input with that label.
bytes stress_input_named(const std::string& label);

// A packed file taken apart as the reader sees it.
struct packed_container {
    uint16_t header_size = 0;
    bytes header;
    uint16_t trailer = 0;
    uint32_t packed_size = 0;
    uint32_t unpacked_size = 0;
    std::string member_name;
    bytes data;  // the compressed data: exactly packed_size bytes, and nothing after it
    bool well_formed = false;
};
packed_container read_container(const bytes& file);

bytes to_bytes(const std::string& s);
std::string to_string(const bytes& b);

// Decodes our compressed data with the LZH decoder, wrapped as -lh4-:
// false when it reports a failure (its message in reason).
bool lhasa_available();

bool lhasa_decode(const bytes& compressed, const bytes& original, const std::string& scratch_dir, bytes& decoded,
                  std::string& reason);

// Decodes a packed file held in memory with the installer's own decoder,
// its member's bytes into member. Returns its result (0: decoded).
int unpack_member(const bytes& packed_file, bytes& member);
