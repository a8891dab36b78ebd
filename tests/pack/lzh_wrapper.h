// A minimal LZH archive (one level-0 header, method -lh4-) around our
// compressed data, so that an independent decoder can check it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

std::vector<uint8_t> wrap_in_lzh(std::span<const uint8_t> compressed, std::span<const uint8_t> original,
                                 const std::string& name);
