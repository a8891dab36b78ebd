#include "pack/code_lengths.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace qnpack {

namespace {

// Unlimited Huffman code lengths of the used symbols, whose keys (frequency
// above symbol number) are sorted, built in one array in place: the tree's
// parents first, then each node's depth, then the leaves' depths. Sets
// lengths and returns true when no length exceeds limit (the code is then
// optimal under the limit too); false, with lengths untouched, otherwise.
bool huffman_lengths_fit(const std::vector<uint64_t>& keys, int symbol_bits, int limit, std::span<uint8_t> lengths)
{
    const std::size_t n = keys.size();
    thread_local std::vector<uint64_t> a;
    a.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = keys[i] >> symbol_bits;
    }
    // Merge the two lightest of the leaves and the nodes made so far; a
    // merged node's children take its index as their parent.
    std::size_t leaf = 2;
    std::size_t root = 0;
    a[0] += a[1];
    for (std::size_t next = 1; next + 1 < n; ++next) {
        for (int child = 0; child < 2; ++child) {
            const uint64_t add_to = child == 0 ? 0 : a[next];
            if (leaf >= n || (root < next && a[root] < a[leaf])) {
                a[next] = add_to + a[root];
                a[root++] = next;
            } else {
                a[next] = add_to + a[leaf++];
            }
        }
    }
    // The nodes' depths from the root (index n - 2) down.
    a[n - 2] = 0;
    for (std::size_t next = n - 2; next-- > 0;) {
        a[next] = a[a[next]] + 1;
    }
    // The leaves' depths: each level's free slots not taken by nodes hold
    // leaves, the heaviest at the top.
    std::ptrdiff_t node = static_cast<std::ptrdiff_t>(n) - 2;
    std::ptrdiff_t next = static_cast<std::ptrdiff_t>(n) - 1;
    uint64_t depth = 0;
    for (std::size_t free = 1; free > 0; ++depth) {
        std::size_t nodes = 0;
        while (node >= 0 && a[static_cast<std::size_t>(node)] == depth) {
            ++nodes;
            --node;
        }
        for (; free > nodes; --free) {
            a[static_cast<std::size_t>(next--)] = depth;
        }
        free = 2 * nodes;
    }
    if (a[0] > static_cast<uint64_t>(limit)) {
        return false;
    }
    const uint64_t symbol_mask = (uint64_t{1} << symbol_bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        lengths[keys[i] & symbol_mask] = static_cast<uint8_t>(a[i]);
    }
    return true;
}

}  // namespace

void limited_code_lengths(std::span<const uint32_t> freqs, int limit, std::span<uint8_t> lengths)
{
    std::fill(lengths.begin(), lengths.end(), 0);
    // The used symbols by increasing frequency, the lower symbol first
    // among equals: one key per symbol, its frequency above its number.
    const int symbol_bits = std::bit_width(freqs.size());
    // Kept from call to call, so that their memory is set up once.
    thread_local std::vector<uint64_t> keys;
    keys.clear();
    for (std::size_t s = 0; s < freqs.size(); ++s) {
        if (freqs[s] > 0) {
            keys.push_back(uint64_t{freqs[s]} << symbol_bits | s);
        }
    }
    const std::size_t n = keys.size();
    const uint64_t symbol_mask = (uint64_t{1} << symbol_bits) - 1;
    if (n == 1) {
        lengths[keys[0] & symbol_mask] = 1;
    }
    if (n < 2) {
        return;
    }
    std::sort(keys.begin(), keys.end());
    if (huffman_lengths_fit(keys, symbol_bits, limit, lengths)) {
        return;
    }

    // Package-merge. Level 0 is the deepest (code length `limit`); each
    // higher level merges the leaves with the packages made from pairs of
    // the level below, the leaf first among equals. An item is its weight
    // and its symbol, or -1 for a package; a level holds fewer than 2n.
    const std::size_t stride = 2 * n;
    thread_local std::vector<uint64_t> weight;
    thread_local std::vector<int32_t> symbol;
    thread_local std::vector<std::size_t> count;
    weight.resize(stride * static_cast<std::size_t>(limit));
    symbol.resize(stride * static_cast<std::size_t>(limit));
    count.assign(static_cast<std::size_t>(limit), 0);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = keys[i] >> symbol_bits;
        symbol[i] = static_cast<int32_t>(keys[i] & symbol_mask);
    }
    count[0] = n;
    for (int level = 1; level < limit; ++level) {
        const uint64_t* below = &weight[stride * static_cast<std::size_t>(level - 1)];
        const std::size_t below_count = count[static_cast<std::size_t>(level - 1)];
        uint64_t* w = &weight[stride * static_cast<std::size_t>(level)];
        int32_t* sym = &symbol[stride * static_cast<std::size_t>(level)];
        std::size_t made = 0;
        std::size_t leaf = 0;
        std::size_t pair = 0;
        while (leaf < n || pair + 1 < below_count) {
            const bool take_pair =
                pair + 1 < below_count && (leaf == n || below[pair] + below[pair + 1] < weight[leaf]);
            if (take_pair) {
                w[made] = below[pair] + below[pair + 1];
                sym[made] = -1;
                pair += 2;
            } else {
                w[made] = weight[leaf];
                sym[made] = symbol[leaf];
                ++leaf;
            }
            ++made;
        }
        count[static_cast<std::size_t>(level)] = made;
    }
    // The first 2n - 2 items of the top level are chosen; the packages among
    // the chosen items of a level are made of the first two per package of
    // the level below, which are chosen in turn. Each time a leaf is chosen
    // its code grows by one bit.
    std::size_t chosen = 2 * n - 2;
    for (int level = limit - 1; level >= 0 && chosen > 0; --level) {
        const int32_t* sym = &symbol[stride * static_cast<std::size_t>(level)];
        std::size_t packages = 0;
        for (std::size_t i = 0; i < chosen; ++i) {
            if (sym[i] >= 0) {
                ++lengths[static_cast<std::size_t>(sym[i])];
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
