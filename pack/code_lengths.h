// Huffman code lengths limited to 16 bits, and the canonical codes the
// reader derives from them.
#pragma once

#include <cstdint>
#include <span>

namespace qnpack {

// Optimal code lengths no longer than limit for the given frequencies (a
// plain Huffman code where it fits, else package-merge). Symbols of frequency 0 get length 0. With two or more
// used symbols the lengths form a complete prefix code; a single used
// symbol gets length 1 and none at all leaves every length 0.
void limited_code_lengths(std::span<const uint32_t> freqs, int limit, std::span<uint8_t> lengths);

// Canonical codes: shorter codes first, equal lengths in symbol order, each
// code the previous plus one, widened with 0 bits where the length grows.
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);

}  // namespace qnpack
