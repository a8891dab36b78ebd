#include "pack/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qnpack {

namespace {

// How far a and b agree from byte `from` on, at most up to limit: eight
// bytes at a time, the first differing byte found from their exclusive-or.
[[gnu::always_inline]] inline int common_length(const uint8_t* a, const uint8_t* b, int from, int limit)
{
    int len = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; len + 8 <= limit; len += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (x != y) {
                return len + std::countr_zero(x ^ y) / 8;
            }
        }
    }
    while (len < limit && a[len] == b[len]) {
        ++len;
    }
    return len;
}

// The hash of the three bytes at p, in `bits` bits.
template <int bits>
uint32_t hash_of_three(const uint8_t* p)
{
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - bits);
}

}  // namespace

match_finder::match_finder(int max_chain, int nice_length)
    : head_(1u << hash_bits, 0), prev_(window_size, 0), max_chain_(max_chain), nice_length_(nice_length)
{
}

void match_finder::reset()
{
    std::fill(head_.begin(), head_.end(), 0);
    std::fill(prev_.begin(), prev_.end(), 0);
}

uint32_t match_finder::hash_at(uint32_t pos) const
{
    return hash_of_three<hash_bits>(at(pos));
}

void match_finder::insert(uint32_t pos)
{
    const uint32_t h = hash_at(pos);
    prev_[pos % window_size] = head_[h];
    head_[h] = pos + 1;
}

int match_finder::find(uint32_t pos, int avail, std::vector<match>& out)
{
    if (avail < min_match) {
        return 0;
    }
    const uint8_t* cur = at(pos);
    const int nice = std::min(avail, nice_length_);
    int best = min_match - 1;
    int chain = max_chain_;
    for (uint32_t link = head_[hash_at(pos)]; link != 0 && chain-- > 0;) {
        const uint32_t cand = link - 1;
        if (pos - cand > window_size) {
            break;
        }
        const uint8_t* p = at(cand);
        // Only a candidate that beats the best so far matters: test its
        // byte at the best length first.
        if (p[best] == cur[best] && p[0] == cur[0] && p[1] == cur[1]) {
            const int len = common_length(p, cur, 0, avail);
            if (len > best) {
                best = len;
                out.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(pos - cand - 1)});
                if (len >= nice) {
                    break;
                }
            }
        }
        link = prev_[cand % window_size];
    }
    return best >= min_match ? best : 0;
}

int match_finder::find_longest(uint32_t pos, int avail, int* offset)
{
    thread_local std::vector<match> found;
    found.clear();
    const int len = find(pos, avail, found);
    if (len > 0) {
        *offset = found.back().offset;
    }
    return len;
}

tree_match_finder::tree_match_finder(int max_depth)
    : head_(1u << hash_bits, 0), son_(2 * cycle, 0), max_depth_(max_depth)
{
}

void tree_match_finder::reset()
{
    std::fill(head_.begin(), head_.end(), 0);
    std::fill(son_.begin(), son_.end(), 0);
}

int tree_match_finder::find(uint32_t pos, int avail, int limit, std::vector<match>& out)
{
    return walk(pos, avail, limit, &out);
}

void tree_match_finder::skip(uint32_t pos, int limit)
{
    walk(pos, 0, limit, nullptr);
}

// Makes pos the root of its hash's tree: the walk down from the old root
// splits the tree into the positions whose following bytes compare smaller
// than pos's and those that compare greater, hung below pos. len_smaller
// and len_greater are how far the bytes at pos are known to agree with
// every node on the smaller and the greater side.
int tree_match_finder::walk(uint32_t pos, int avail, int limit, std::vector<match>* out)
{
    limit = std::min(limit, max_match);
    if (limit < min_match) {
        return 0;
    }
    const uint8_t* cur = at(pos);
    const uint32_t h = hash_of_three<hash_bits>(cur);
    // The next position's root is most often far from this one's in
    // memory: fetching it now lets it arrive while this walk goes on.
    // Two positions ahead the root itself; one ahead, whose root has come
    // in meanwhile, that root's node.
    if (limit > min_match + 1) {
        __builtin_prefetch(&head_[hash_of_three<hash_bits>(cur + 2)]);
    }
    if (limit > min_match) {
        const uint32_t next_root = head_[hash_of_three<hash_bits>(cur + 1)];
        __builtin_prefetch(&son_[2 * ((next_root - 1) % cycle)]);
    }
    uint32_t link = head_[h];
    head_[h] = pos + 1;
    uint32_t* smaller = &son_[2 * (pos % cycle)];
    uint32_t* greater = smaller + 1;
    int len_smaller = 0;
    int len_greater = 0;
    int best = min_match - 1;
    for (int depth = max_depth_; link != 0 && pos - (link - 1) <= window_size && depth > 0; --depth) {
        const uint32_t cand = link - 1;
        uint32_t* pair = &son_[2 * (cand % cycle)];
        const uint8_t* p = at(cand);
        const int len = common_length(p, cur, std::min(len_smaller, len_greater), limit);
        if (out != nullptr && len > best && best < avail) {
            best = std::min(len, avail);
            out->push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(pos - cand - 1)});
        }
        if (len == limit) {
            // Equal as far as the tree looks: cand's subtrees become pos's.
            *smaller = pair[0];
            *greater = pair[1];
            return best >= min_match ? best : 0;
        }
        if (p[len] < cur[len]) {
            *smaller = link;
            smaller = pair + 1;
            link = *smaller;
            len_smaller = len;
        } else {
            *greater = link;
            greater = pair;
            link = *greater;
            len_greater = len;
        }
    }
    *smaller = 0;
    *greater = 0;
    return best >= min_match ? best : 0;
}

}  // namespace qnpack
