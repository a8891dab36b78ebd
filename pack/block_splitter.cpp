#include "pack/block_splitter.h"

#include <limits>

#include "pack/block_writer.h"

namespace qnpack {

namespace {

constexpr std::size_t min_block_tokens = 256;  // smaller blocks cannot repay their header
constexpr std::size_t candidates_per_range = 48;

// The split point of [begin, end) with the smallest estimated cost, or end
// when the range is too short to split; whole is the range's histogram, and
// left and right become those of the two parts at the point returned.
std::size_t best_split(std::span<const token> tokens, std::size_t begin, std::size_t end, const token_histogram& whole,
                       token_histogram& best_left, token_histogram& best_right)
{
    if (end - begin < 2 * min_block_tokens) {
        return end;
    }
    const std::size_t step = std::max(min_block_tokens / 2, (end - begin) / candidates_per_range);
    token_histogram left;
    double best_cost = std::numeric_limits<double>::max();
    std::size_t best = end;
    std::size_t at = begin;
    for (std::size_t cut = begin + step; cut + min_block_tokens <= end; cut += step) {
        for (; at < cut; ++at) {
            left.add(tokens[at]);
        }
        if (cut - begin < min_block_tokens) {
            continue;
        }
        const double cost = estimate_split_bits(left, whole);
        if (cost < best_cost) {
            best_cost = cost;
            best = cut;
            best_left = left;
        }
    }
    if (best < end) {
        best_right = whole;
        best_right.remove(best_left);
    }
    return best;
}

// Splits [begin, end), whose tokens have the histogram h and whose blocks
// as one cost `whole` bits, where parts cost less.
void split_range(std::span<const token> tokens, std::size_t begin, std::size_t end, const token_histogram& h,
                 uint64_t whole, std::vector<std::size_t>& starts)
{
    token_histogram left_h;
    token_histogram right_h;
    const std::size_t cut = best_split(tokens, begin, end, h, left_h, right_h);
    if (cut < end) {
        const uint64_t left = exact_bits(left_h);
        const uint64_t right = exact_bits(right_h);
        if (left + right < whole) {
            split_range(tokens, begin, cut, left_h, left, starts);
            split_range(tokens, cut, end, right_h, right, starts);
            return;
        }
    }
    starts.push_back(begin);
}

}  // namespace

std::vector<std::size_t> split_blocks(std::span<const token> tokens)
{
    std::vector<std::size_t> starts;
    if (!tokens.empty()) {
        const token_histogram h = histogram_of(tokens);
        split_range(tokens, 0, tokens.size(), h, exact_bits(h), starts);
    }
    return starts;
}

}  // namespace qnpack
