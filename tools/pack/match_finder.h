// Hash chains over the last 4096 bytes: the earlier occurrences of the
// three bytes at a position, nearest first.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/pack/format.h"

namespace qnpack {

struct match {
    uint16_t length;
    uint16_t offset;  // distance - 1
};

class match_finder {
public:
    // max_chain: how many earlier positions are tried at most; nice_length:
    // a match this long ends the search.
    match_finder(int max_chain, int nice_length);

    // The bytes seen so far start at absolute position `base` in `data`;
    // callers pass a fresh pointer after moving their buffer.
    void set_data(const uint8_t* data, uint32_t base) { data_ = data; base_ = base; }

    // Records position pos (which must have 3 bytes available).
    void insert(uint32_t pos);

    // Matches at pos of lengths from 3 to avail (avail at most 256), found
    // among earlier inserted positions; appended to out in increasing
    // length, each with the smallest offset for its length. Returns the
    // longest length found (0 for none).
    int find(uint32_t pos, int avail, std::vector<match>& out);

    // The longest match only; offset in *offset.
    int find_longest(uint32_t pos, int avail, int* offset);

private:
    static constexpr int hash_bits = 15;
    uint32_t hash_at(uint32_t pos) const;
    const uint8_t* at(uint32_t pos) const { return data_ + (pos - base_); }

    std::vector<uint32_t> head_;  // position + 1 of the newest entry per hash, 0 none
    std::vector<uint32_t> prev_;  // per position modulo 4096: position + 1 of the previous one
    const uint8_t* data_ = nullptr;
    uint32_t base_ = 0;
    int max_chain_;
    int nice_length_;
};

}  // namespace qnpack
