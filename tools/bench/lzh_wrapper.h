// A minimal LZH archive (one level-0 header, method -lh4-, whose data has
// the same block structure) around our compressed data, so that an
// independent decoder can check it and be timed on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qnpack {

// name: the stored file name; original: the data before compression, for
// the archive's CRC and size.
std::vector<uint8_t> wrap_in_lzh(std::span<const uint8_t> compressed, std::span<const uint8_t> original,
                                 const std::string& name);

}  // namespace qnpack
