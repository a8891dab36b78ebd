#include "pack/parser.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pack/block_splitter.h"
#include "pack/block_writer.h"

namespace qnpack {

namespace {

constexpr std::size_t max_matches_kept = 12;   // longest matches kept per position for the optimal parse
constexpr int far_offset_for_three = 1024;     // a 3-byte match this far back rarely pays in the lazy parse
constexpr float unused_symbol_penalty = 2.0f;  // extra bits guessed for a symbol the statistics lack
constexpr float header_entry_bits = 3.0f;      // a used symbol's share of the block header, guessed
constexpr float single_unused_bits = 8.0f;     // a guess at the code a second symbol would bring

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
    const token_histogram h = histogram_of(tokens);
    prices_from(h.symbols, symbol);
    prices_from(h.distances, distance);
    for (int c = 0; c < distance_code_count; ++c) {
        distance[c] += static_cast<float>(distance_extra_bits(c));
    }
}

void price_model::set_from_plan(const block_plan& plan, const token_histogram& h)
{
    auto fill = [](auto& prices, const auto& lengths, int single, const auto& freqs) {
        int longest = 0;
        for (uint8_t len : lengths) {
            longest = std::max<int>(longest, len);
        }
        // A symbol the code lacks would lengthen the others and need its
        // own length sent: a little dearer than the longest code, or, beside
        // a single symbol whose codes take no bits, than a code of a few bits.
        const float unused =
            static_cast<float>(single >= 0 ? single_unused_bits : longest) + unused_symbol_penalty + header_entry_bits;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (single >= 0) {
                prices[s] = static_cast<int>(s) == single ? 0.0f : unused;
            } else if (lengths[s] == 0) {
                prices[s] = unused;
            } else {
                prices[s] = static_cast<float>(lengths[s]) + header_entry_bits / static_cast<float>(freqs[s]);
            }
        }
    };
    fill(symbol, plan.symbol_lengths, plan.single_symbol, h.symbols);
    fill(distance, plan.distance_lengths, plan.single_distance, h.distances);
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

namespace {

// One shortest-path pass over the bytes [begin, end) of the segment, the
// matches cut to end; appends the cheapest tokens.
void parse_range(const segment_matches& found, std::size_t begin, std::size_t end, const price_model& model,
                 std::vector<token>& tokens)
{
    const std::size_t n = end - begin;
    const std::vector<match>& matches = found.matches;
    const std::vector<uint32_t>& first = found.first;
    // Kept from segment to segment, so that their memory is set up once.
    thread_local std::vector<float> price;
    thread_local std::vector<token> step;  // the token that reaches each position on the cheapest path
    price.resize(n + 1);
    step.resize(n + 1);

    constexpr float infinite = std::numeric_limits<float>::max();
    std::fill(price.begin(), price.end(), infinite);
    price[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float here = price[i];
        const uint8_t byte = found.bytes[begin + i];
        if (here + model.symbol[byte] < price[i + 1]) {
            price[i + 1] = here + model.symbol[byte];
            step[i + 1] = literal(byte);
        }
        const int room = static_cast<int>(std::min<std::size_t>(max_match, n - i));
        int shorter = min_match - 1;
        for (uint32_t m = first[begin + i]; m < first[begin + i + 1] && shorter < room; ++m) {
            const match mt = matches[m];
            const float base = here + model.distance[distance_class(mt.offset)];
            const int longest = std::min<int>(mt.length, room);
            for (int len = shorter + 1; len <= longest; ++len) {
                const float p = base + model.symbol[match_symbol(len)];
                if (p < price[i + len]) {
                    price[i + len] = p;
                    step[i + len] = match_token(len, mt.offset);
                }
            }
            shorter = longest;
        }
    }
    const std::size_t first_new = tokens.size();
    for (std::size_t i = n; i > 0;) {
        const token t = step[i];
        tokens.push_back(t);
        i -= is_match(t) ? static_cast<std::size_t>(match_length(t.symbol)) : 1;
    }
    std::reverse(tokens.begin() + static_cast<std::ptrdiff_t>(first_new), tokens.end());
}

}  // namespace

void parse_optimal(const segment_matches& found, int passes, price_model& model, std::vector<token>& tokens)
{
    for (int pass = 0; pass < passes; ++pass) {
        tokens.clear();
        parse_range(found, 0, found.bytes.size(), model, tokens);
        model.set_from_tokens(tokens);
    }
}

namespace {

// Joins each block to the one before where the two cost less as one.
void merge_neighbours(std::span<const token> tokens, std::vector<std::size_t>& starts)
{
    if (starts.size() < 2) {
        return;
    }
    std::vector<std::size_t> kept{starts[0]};
    token_histogram last = histogram_of(tokens.subspan(starts[0], starts[1] - starts[0]));
    uint64_t last_bits = exact_bits(last);
    for (std::size_t b = 1; b < starts.size(); ++b) {
        const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : tokens.size();
        const token_histogram next = histogram_of(tokens.subspan(starts[b], end - starts[b]));
        const uint64_t next_bits = exact_bits(next);
        token_histogram both = last;
        both.add(next);
        const uint64_t both_bits = exact_bits(both);
        if (both_bits <= last_bits + next_bits) {
            last = both;
            last_bits = both_bits;
        } else {
            kept.push_back(starts[b]);
            last = next;
            last_bits = next_bits;
        }
    }
    starts.swap(kept);
}

}  // namespace

void parse_by_blocks(const segment_matches& found, int rounds, std::vector<token>& tokens,
                     std::vector<std::size_t>& starts)
{
    // Kept from segment to segment, so that its memory is set up once.
    thread_local std::vector<token> reparsed;
    block_plan plan;
    price_model model;
    starts.clear();
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::size_t> blocks = split_blocks(tokens);
        reparsed.clear();
        starts.clear();
        std::size_t at = 0;  // the position of the block's first byte in the segment
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::size_t end = b + 1 < blocks.size() ? blocks[b + 1] : tokens.size();
            token_histogram h;
            std::size_t bytes = 0;
            for (std::size_t t = blocks[b]; t < end; ++t) {
                h.add(tokens[t]);
                bytes += is_match(tokens[t]) ? static_cast<std::size_t>(match_length(tokens[t].symbol)) : 1;
            }
            plan_block(h, plan, false);
            model.set_from_plan(plan, h);
            starts.push_back(reparsed.size());
            parse_range(found, at, at + bytes, model, reparsed);
            at += bytes;
        }
        tokens.swap(reparsed);
    }
    merge_neighbours(tokens, starts);
}

}  // namespace qnpack
