#include "pack/parser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pack/block_writer.h"

namespace qnpack {

namespace {

constexpr std::size_t max_matches_kept = 12;   // longest matches kept per position for the optimal parse
constexpr int far_offset_for_three = 1024;     // a 3-byte match this far back rarely pays in the lazy parse
constexpr float unused_symbol_penalty = 2.0f;  // extra bits guessed for a symbol the statistics lack

int available(const segment& seg, uint32_t pos)
{
    return static_cast<int>(std::min<uint32_t>(max_match, seg.end - pos));
}

void insert_if_hashable(match_finder& finder, const segment& seg, uint32_t pos)
{
    if (pos + min_match <= seg.data_end) {
        finder.insert(pos);
    }
}

uint8_t byte_at(const segment& seg, uint32_t pos)
{
    return seg.bytes[pos - seg.begin];
}

token literal(uint8_t byte)
{
    return {byte, 0};
}

token match_token(int length, int offset)
{
    return {static_cast<uint16_t>(match_symbol(length)), static_cast<uint16_t>(offset)};
}

// Prices in bits from frequencies: -log2 of the share, unused symbols a
// little dearer than the rarest.
template <std::size_t N>
void prices_from(const std::array<uint32_t, N>& freqs, std::array<float, N>& prices)
{
    double total = 0;
    for (uint32_t f : freqs) {
        total += f;
    }
    const float unused = static_cast<float>(std::log2(total + 1.0)) + unused_symbol_penalty;
    for (std::size_t s = 0; s < N; ++s) {
        prices[s] = freqs[s] ? static_cast<float>(std::log2(total / freqs[s])) : unused;
    }
}

}  // namespace

void parse_lazy(match_finder& finder, const segment& seg, bool lazy, int nice_length, std::vector<token>& tokens)
{
    uint32_t pos = seg.begin;
    while (pos < seg.end) {
        int offset = 0;
        int len = finder.find_longest(pos, available(seg, pos), &offset);
        if (len == min_match && offset >= far_offset_for_three) {
            len = 0;
        }
        insert_if_hashable(finder, seg, pos);
        if (len > 0 && lazy && len < nice_length && pos + 1 < seg.end) {
            int next_offset = 0;
            if (finder.find_longest(pos + 1, available(seg, pos + 1), &next_offset) > len) {
                len = 0;  // the next position starts a longer match: send this byte alone
            }
        }
        if (len == 0) {
            tokens.push_back(literal(byte_at(seg, pos)));
            ++pos;
            continue;
        }
        tokens.push_back(match_token(len, offset));
        for (uint32_t p = pos + 1; p < pos + static_cast<uint32_t>(len); ++p) {
            insert_if_hashable(finder, seg, p);
        }
        pos += static_cast<uint32_t>(len);
    }
}

void price_model::set_initial(const uint8_t* bytes, std::size_t count)
{
    std::array<uint32_t, symbol_count> freqs{};
    for (std::size_t i = 0; i < count; ++i) {
        ++freqs[bytes[i]];
    }
    prices_from(freqs, symbol);
    for (int s = 0; s < literal_count; ++s) {
        symbol[s] = std::min(symbol[s], 12.0f);
    }
    // Short matches common, long ones rarer; near distances slightly cheaper.
    for (int len = min_match; len <= max_match; ++len) {
        symbol[match_symbol(len)] = 5.0f + 1.5f * std::log2(static_cast<float>(len - 2));
    }
    for (int c = 0; c < distance_code_count; ++c) {
        distance[c] = 3.5f + distance_extra_bits(c);
    }
}

void price_model::set_from_tokens(const std::vector<token>& tokens)
{
    token_histogram h;
    for (token t : tokens) {
        h.add(t);
    }
    prices_from(h.symbols, symbol);
    prices_from(h.distances, distance);
    for (int c = 0; c < distance_code_count; ++c) {
        distance[c] += static_cast<float>(distance_extra_bits(c));
    }
}

void collect_matches(tree_match_finder& finder, const segment& seg, int nice_length, segment_matches& found)
{
    const std::size_t n = seg.end - seg.begin;
    found.bytes.assign(seg.bytes, seg.bytes + n);
    found.matches.clear();
    found.first.assign(n + 1, 0);
    uint32_t skip_until = seg.begin;
    for (uint32_t pos = seg.begin; pos < seg.end; ++pos) {
        const std::size_t before = found.matches.size();
        found.first[pos - seg.begin] = static_cast<uint32_t>(before);
        // The tree is kept by all the bytes there are, past the segment
        // too; the matches are cut to the segment.
        const int readable = static_cast<int>(std::min<uint32_t>(max_match, seg.data_end - pos));
        if (pos >= skip_until) {
            const int longest = finder.find(pos, available(seg, pos), readable, found.matches);
            // The longest ones are kept: the shorter come first.
            if (found.matches.size() - before > max_matches_kept) {
                const auto first = found.matches.begin() + static_cast<std::ptrdiff_t>(before);
                found.matches.erase(first, found.matches.end() - static_cast<std::ptrdiff_t>(max_matches_kept));
            }
            if (longest >= nice_length) {
                skip_until = pos + static_cast<uint32_t>(longest);
            }
        } else {
            finder.skip(pos, readable);
        }
    }
    found.first[n] = static_cast<uint32_t>(found.matches.size());
}

void parse_optimal(const segment_matches& found, int passes, price_model& model, std::vector<token>& tokens)
{
    const std::size_t n = found.bytes.size();
    const std::vector<match>& matches = found.matches;
    const std::vector<uint32_t>& first = found.first;
    // Kept from segment to segment, so that their memory is set up once.
    thread_local std::vector<float> price;
    thread_local std::vector<token> step;  // the token that reaches each position on the cheapest path
    price.resize(n + 1);
    step.resize(n + 1);

    constexpr float infinite = std::numeric_limits<float>::max();
    for (int pass = 0; pass < passes; ++pass) {
        std::fill(price.begin(), price.end(), infinite);
        price[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float here = price[i];
            const uint8_t byte = found.bytes[i];
            if (here + model.symbol[byte] < price[i + 1]) {
                price[i + 1] = here + model.symbol[byte];
                step[i + 1] = literal(byte);
            }
            int shorter = min_match - 1;
            for (uint32_t m = first[i]; m < first[i + 1]; ++m) {
                const match mt = matches[m];
                const float base = here + model.distance[distance_class(mt.offset)];
                for (int len = shorter + 1; len <= mt.length; ++len) {
                    const float p = base + model.symbol[match_symbol(len)];
                    if (p < price[i + len]) {
                        price[i + len] = p;
                        step[i + len] = match_token(len, mt.offset);
                    }
                }
                shorter = mt.length;
            }
        }
        tokens.clear();
        for (std::size_t i = n; i > 0;) {
            const token t = step[i];
            tokens.push_back(t);
            i -= is_match(t) ? static_cast<std::size_t>(match_length(t.symbol)) : 1;
        }
        std::reverse(tokens.begin(), tokens.end());
        model.set_from_tokens(tokens);
    }
}

}  // namespace qnpack
