#include "tools/pack/code_lengths.h"

#include <algorithm>
#include <vector>

namespace qnpack {

namespace {

// An item of one package-merge level: a leaf (symbol) or a package of two
// items of the level below.
struct pm_item {
    uint64_t weight;
    int32_t symbol;  // -1 for a package
};

}  // namespace

void limited_code_lengths(std::span<const uint32_t> freqs, int limit, std::span<uint8_t> lengths)
{
    std::fill(lengths.begin(), lengths.end(), 0);
    // Kept from call to call, so that their memory is set up once.
    thread_local std::vector<pm_item> leaves;
    thread_local std::vector<std::vector<pm_item>> levels;
    leaves.clear();
    for (std::size_t s = 0; s < freqs.size(); ++s) {
        if (freqs[s] > 0) {
            leaves.push_back({freqs[s], static_cast<int32_t>(s)});
        }
    }
    if (leaves.size() == 1) {
        lengths[leaves[0].symbol] = 1;
    }
    if (leaves.size() < 2) {
        return;
    }
    std::stable_sort(leaves.begin(), leaves.end(),
                     [](const pm_item& a, const pm_item& b) { return a.weight < b.weight; });

    // Level 0 is the deepest (code length `limit`); each higher level merges
    // the leaves with the packages made from pairs of the level below.
    if (levels.size() < static_cast<std::size_t>(limit)) {
        levels.resize(static_cast<std::size_t>(limit));
    }
    levels[0] = leaves;
    for (int level = 1; level < limit; ++level) {
        const std::vector<pm_item>& below = levels[level - 1];
        std::vector<pm_item>& merged = levels[level];
        merged.clear();
        std::size_t leaf = 0;
        std::size_t pair = 0;
        while (leaf < leaves.size() || pair + 1 < below.size()) {
            const bool take_pair =
                pair + 1 < below.size() &&
                (leaf == leaves.size() || below[pair].weight + below[pair + 1].weight < leaves[leaf].weight);
            if (take_pair) {
                merged.push_back({below[pair].weight + below[pair + 1].weight, -1});
                pair += 2;
            } else {
                merged.push_back(leaves[leaf++]);
            }
        }
    }
    // The first 2n - 2 items of the top level are chosen; the packages among
    // the chosen items of a level are made of the first two per package of
    // the level below, which are chosen in turn. Each time a leaf is chosen
    // its code grows by one bit.
    std::size_t chosen = 2 * leaves.size() - 2;
    for (int level = limit - 1; level >= 0 && chosen > 0; --level) {
        std::size_t packages = 0;
        for (std::size_t i = 0; i < chosen; ++i) {
            const pm_item& item = levels[level][i];
            if (item.symbol >= 0) {
                ++lengths[item.symbol];
            } else {
                ++packages;
            }
        }
        chosen = 2 * packages;
    }
}

void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes)
{
    uint16_t count[33] = {};
    for (uint8_t len : lengths) {
        ++count[len];
    }
    count[0] = 0;
    uint16_t next[33] = {};
    uint32_t code = 0;
    for (int len = 1; len <= 32; ++len) {
        code = (code + count[len - 1]) << 1;
        next[len] = static_cast<uint16_t>(code);
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        codes[s] = lengths[s] ? next[lengths[s]]++ : 0;
    }
}

}  // namespace qnpack
