/*
 * Finds earlier occurrences of the bytes at a position by walking chains of positions whose first
 * three bytes share a hash. insert makes a position the head of its chain, and find follows the
 * links from newest to oldest. The bytes come through the pointer given to set_data, so that call
 * comes first. A position has to be searched before it is inserted, or it would meet itself at
 * distance 0.
 */
#include "tools/pack/match_finder.h"

#include <algorithm>

namespace qnpack {

match_finder::match_finder(int max_chain, int nice_length)
    : head_(1u << hash_bits, 0), prev_(window_size, 0), max_chain_(max_chain), nice_length_(nice_length)
{
}

uint32_t match_finder::hash_at(uint32_t pos) const
{
    const uint8_t* p = at(pos);
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - hash_bits);
}

void match_finder::insert(uint32_t pos)
{
    const uint32_t h = hash_at(pos);
    prev_[pos % window_size] = head_[h];
    head_[h] = pos + 1;
}

int match_finder::find(uint32_t pos, int avail, std::vector<match>& out)
{
    if (avail < min_match)
        return 0;
    const uint8_t* cur = at(pos);
    const int nice = std::min(avail, nice_length_);
    int best = min_match - 1;
    int chain = max_chain_;
    for (uint32_t link = head_[hash_at(pos)]; link != 0 && chain-- > 0;) {
        const uint32_t cand = link - 1;
        // Links lead to ever older positions, so the first one out of reach ends the walk: from
        // 5000, position 904 still counts (offset 4095), 903 does not.
        if (pos - cand > window_size)
            break;
        const uint8_t* p = at(cand);
        // Only a candidate that beats the best so far matters: test its
        // byte at the best length first.
        if (p[best] == cur[best] && p[0] == cur[0] && p[1] == cur[1]) {
            int len = 0;
            while (len < avail && p[len] == cur[len])
                ++len;
            if (len > best) {
                best = len;
                out.push_back({static_cast<uint16_t>(len), static_cast<uint16_t>(pos - cand - 1)});
                // nice is at most avail, so whenever the walk goes on best is below avail and the
                // test of the byte at best stays inside the available bytes.
                if (len >= nice)
                    break;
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
    if (len > 0)
        *offset = found.back().offset;
    return len;
}

}  // namespace qnpack
