#include "pack/block_splitter.h"

#include <limits>

#include "pack/block_writer.h"

namespace qnpack {

namespace {

constexpr std::size_t min_block_tokens = 256;  // smaller blocks cannot repay their header
constexpr std::size_t candidates_per_range = 48;

uint64_t exact_bits(std::span<const token> tokens)
{
    block_plan plan;
    plan_block(tokens, plan, false);
    return plan.bits;
}

// The split point of [begin, end) with the smallest estimated cost, or end
// when the range is too short to split.
std::size_t best_split(std::span<const token> tokens, std::size_t begin, std::size_t end)
{
    if (end - begin < 2 * min_block_tokens) {
        return end;
    }
    const std::size_t step = std::max(min_block_tokens / 2, (end - begin) / candidates_per_range);
    token_histogram left;
    token_histogram right;
    for (std::size_t i = begin; i < end; ++i) {
        right.add(tokens[i]);
    }
    double best_cost = std::numeric_limits<double>::max();
    std::size_t best = end;
    std::size_t at = begin;
    for (std::size_t cut = begin + step; cut + min_block_tokens <= end; cut += step) {
        for (; at < cut; ++at) {
            left.add(tokens[at]);
            right.add(tokens[at], -1);
        }
        if (cut - begin < min_block_tokens) {
            continue;
        }
        const double cost = estimate_block_bits(left) + estimate_block_bits(right);
        if (cost < best_cost) {
            best_cost = cost;
            best = cut;
        }
    }
    return best;
}

// Splits [begin, end), whose blocks as one cost `whole` bits, where parts
// cost less.
void split_range(std::span<const token> tokens, std::size_t begin, std::size_t end, uint64_t whole,
                 std::vector<std::size_t>& starts)
{
    const std::size_t cut = best_split(tokens, begin, end);
    if (cut < end) {
        const uint64_t left = exact_bits(tokens.subspan(begin, cut - begin));
        const uint64_t right = exact_bits(tokens.subspan(cut, end - cut));
        if (left + right < whole) {
            split_range(tokens, begin, cut, left, starts);
            split_range(tokens, cut, end, right, starts);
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
        split_range(tokens, 0, tokens.size(), exact_bits(tokens), starts);
    }
    return starts;
}

}  // namespace qnpack
