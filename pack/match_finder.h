// Match finders over the last 4096 bytes: hash chains (the earlier
// occurrences of the three bytes at a position, nearest first) for the
// fast levels, and a binary tree of the positions for the optimal parse.
#pragma once

#include <cstdint>
#include <vector>

#include "pack/format.h"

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
    void set_data(const uint8_t* data, uint32_t base)
    {
        data_ = data;
        base_ = base;
    }

    // Forgets every position recorded: as newly made.
    void reset();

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
    const uint8_t* at(uint32_t pos) const
    {
        return data_ + (pos - base_);
    }

    std::vector<uint32_t> head_;  // position + 1 of the newest entry per hash, 0 none
    std::vector<uint32_t> prev_;  // per position modulo 4096: position + 1 of the previous one
    const uint8_t* data_ = nullptr;
    uint32_t base_ = 0;
    int max_chain_;
    int nice_length_;
};

// A binary search tree of the positions of the last 4096 bytes, one per
// value of their first three bytes, ordered by the bytes that follow and
// rooted at the newest position: a walk from the root meets the matches of
// increasing length at decreasing recency, so few nodes give all of them.
// Every position from the first on is passed once, in order, to find or
// skip, which put it into the tree.
class tree_match_finder {
public:
    // max_depth: how many nodes a walk visits at most.
    explicit tree_match_finder(int max_depth);

    void set_data(const uint8_t* data, uint32_t base)
    {
        data_ = data;
        base_ = base;
    }

    // Inserts pos and appends its matches of lengths from 3 to avail (at
    // most 256), in increasing length, each with the smallest offset the
    // walk met for its length; returns the longest (0 for none). limit: the
    // bytes readable from pos (at least avail), by which the tree is kept.
    int find(uint32_t pos, int avail, int limit, std::vector<match>& out);

    // Inserts pos without reporting matches.
    void skip(uint32_t pos, int limit);

    // Forgets every position inserted: as newly made.
    void reset();

private:
    static constexpr int hash_bits = 16;
    static constexpr uint32_t cycle = 2 * window_size;  // node slots, by position modulo cycle
    int walk(uint32_t pos, int avail, int limit, std::vector<match>* out);
    const uint8_t* at(uint32_t pos) const
    {
        return data_ + (pos - base_);
    }

    std::vector<uint32_t> head_;  // position + 1 of the root per hash, 0 none
    std::vector<uint32_t> son_;   // per slot: position + 1 of the smaller and of the greater subtree
    const uint8_t* data_ = nullptr;
    uint32_t base_ = 0;
    int max_depth_;
};

}  // namespace qnpack
