// Where blocks end: a new block header is sent where the statistics change
// enough to pay for it.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "pack/format.h"

namespace qnpack {

// Block boundaries for tokens (at most 65535 of them): ascending token
// indices that start a new block, the first being 0.
std::vector<std::size_t> split_blocks(std::span<const token> tokens);

}  // namespace qnpack
