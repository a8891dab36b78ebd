// Packing the files of a distribution in one pool of threads, one per
// processor: each member's input is cut into the encoder's chunks
// (pack/encoder.h), and the threads take the chunks of all members, the
// first member's first, so that every thread stays busy until the last
// chunk is done. A member's packed file is written once all its chunks
// are; its bytes are those the member packed alone gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qnpack {

struct pool_file {
    std::string in;
    std::string out;         // the host file it becomes, unless packed to memory
    std::string member;      // its member name (valid), or its name as it is
    bool as_is = false;      // put there as it is, not packed
    std::uint64_t size = 0;  // its size as seen before, for the memory held at once
    // What became of it.
    bool done = false;
    std::string error;                // why it failed: a one-line reason
    std::vector<std::uint8_t> bytes;  // packed to memory: the whole packed file (or the file as it is)
};

// Packs (or copies, as_is) every file at level 1 to 9, to its out path or
// (to_memory) into its bytes, the files taken in the order given: the
// largest first keeps the end short. The inputs of a few files at most are
// held in memory at once.
void pack_in_pool(std::vector<pool_file>& files, int level, bool to_memory);

}  // namespace qnpack
