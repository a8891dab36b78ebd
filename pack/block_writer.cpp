#include "pack/block_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "pack/code_lengths.h"

namespace qnpack {

namespace {

// Number of lengths to send: up to the last non-zero one.
template <std::size_t N>
int sent_count(const std::array<uint8_t, N>& lengths)
{
    int n = static_cast<int>(N);
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    return n;
}

// Bits of one length in the 3-bit form with its unary tail for 7 and more.
int small_length_bits(int len)
{
    return len < aux_length_escape ? aux_length_bits : aux_length_bits + (len - aux_length_escape) + 1;
}

void put_small_length(bit_writer& out, int len)
{
    if (len < aux_length_escape) {
        out.put(static_cast<uint32_t>(len), aux_length_bits);
        return;
    }
    out.put(aux_length_escape, aux_length_bits);
    const int ones = len - aux_length_escape;
    out.put((1u << ones) - 1, ones);
    out.put(0, 1);
}

// How many lengths after the third are 0 and sent as the 2-bit run.
template <std::size_t N>
int zero_run_after_third(const std::array<uint8_t, N>& lengths, int n)
{
    constexpr int longest = (1 << zero_run_count_bits) - 1;
    int z = 0;
    while (z < longest && zero_run_position + z < n && lengths[zero_run_position + z] == 0) {
        ++z;
    }
    return z;
}

// Bits of the length code's or the distance code's own header.
template <std::size_t N>
uint64_t small_code_header_bits(const std::array<uint8_t, N>& lengths, int single, int count_bits, bool with_zero_run)
{
    if (single >= 0) {
        return 2u * count_bits;
    }
    const int n = sent_count(lengths);
    uint64_t bits = count_bits;
    for (int i = 0; i < n; ++i) {
        bits += small_length_bits(lengths[i]);
        if (with_zero_run && i + 1 == zero_run_position) {
            bits += zero_run_count_bits;
            i += zero_run_after_third(lengths, n);
        }
    }
    return bits;
}

template <std::size_t N>
void put_small_code_header(bit_writer& out, const std::array<uint8_t, N>& lengths, int single, int count_bits,
                           bool with_zero_run)
{
    if (single >= 0) {
        out.put(0, count_bits);
        out.put(static_cast<uint32_t>(single), count_bits);
        return;
    }
    const int n = sent_count(lengths);
    out.put(static_cast<uint32_t>(n), count_bits);
    for (int i = 0; i < n; ++i) {
        put_small_length(out, lengths[i]);
        if (with_zero_run && i + 1 == zero_run_position) {
            const int z = zero_run_after_third(lengths, n);
            out.put(static_cast<uint32_t>(z), zero_run_count_bits);
            i += z;
        }
    }
}

// Bits of the three zero-run symbols of the length code, extra bits
// included.
struct zero_run_costs {
    uint32_t single;     // symbol 0: one zero
    uint32_t short_run;  // symbol 1: 3..18 zeros
    uint32_t long_run;   // symbol 2: 20..531 zeros
};
constexpr zero_run_costs default_zero_costs{2, 3 + short_run_bits, 4 + long_run_bits};
constexpr int short_run_max = short_run_min + (1 << short_run_bits) - 1;

// The cheapest way to send a run of zeros as a sequence of the three
// zero-run symbols (shortest path over the run's length).
void append_zero_run(int run, const zero_run_costs& costs, std::vector<block_plan::run_item>& runs)
{
    // Only the entries up to run are set and read.
    std::array<uint32_t, symbol_count + 1> best;
    std::array<uint16_t, symbol_count + 1> step;             // zeros sent by the last symbol of the best way
    std::array<uint16_t, symbol_count + 1> cheapest_before;  // the m <= k with the smallest best[m]
    best[0] = 0;
    cheapest_before[0] = 0;
    for (int k = 1; k <= run; ++k) {
        best[k] = best[k - 1] + costs.single;
        step[k] = 1;
        for (int j = short_run_min; j <= std::min(k, short_run_max); ++j) {
            if (best[k - j] + costs.short_run < best[k]) {
                best[k] = best[k - j] + costs.short_run;
                step[k] = static_cast<uint16_t>(j);
            }
        }
        if (k >= long_run_min) {
            const int m = cheapest_before[k - long_run_min];
            if (best[m] + costs.long_run < best[k]) {
                best[k] = best[m] + costs.long_run;
                step[k] = static_cast<uint16_t>(k - m);
            }
        }
        cheapest_before[k] = best[k] < best[cheapest_before[k - 1]] ? static_cast<uint16_t>(k) : cheapest_before[k - 1];
    }
    const std::size_t first = runs.size();
    for (int k = run; k > 0; k -= step[k]) {
        const int j = step[k];
        if (j == 1) {
            runs.push_back({single_zero_symbol, 0, 0});
        } else if (j <= short_run_max) {
            runs.push_back({short_zero_run_symbol, short_run_bits, static_cast<uint16_t>(j - short_run_min)});
        } else {
            runs.push_back({long_zero_run_symbol, long_run_bits, static_cast<uint16_t>(j - long_run_min)});
        }
    }
    std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(first), runs.end());
}

// Turns the symbol-code lengths into length-code symbols: 0 one zero,
// 1 a run of 3..18 zeros (4 bits), 2 a run of 20..531 zeros (9 bits),
// 3..18 the lengths 1..16.
void make_runs(const std::array<uint8_t, symbol_count>& lengths, const zero_run_costs& costs,
               std::vector<block_plan::run_item>& runs)
{
    runs.clear();
    const int n = sent_count(lengths);
    for (int i = 0; i < n;) {
        if (lengths[i] != 0) {
            runs.push_back({static_cast<uint8_t>(lengths[i] + first_length_symbol - 1), 0, 0});
            ++i;
            continue;
        }
        int run = 0;
        while (i + run < n && lengths[i + run] == 0) {
            ++run;
        }
        i += run;
        append_zero_run(run, costs, runs);
    }
}

// The one used symbol of a histogram, -1 when several are used; a code with
// no symbol in use is sent as the single symbol 0.
template <std::size_t N>
int single_used(const std::array<uint32_t, N>& freqs)
{
    int used = -1;
    for (std::size_t s = 0; s < N; ++s) {
        if (freqs[s] == 0) {
            continue;
        }
        if (used >= 0) {
            return -1;
        }
        used = static_cast<int>(s);
    }
    return used < 0 ? 0 : used;
}

}  // namespace

void token_histogram::add(const token_histogram& other)
{
    for (int s = 0; s < symbol_count; ++s) {
        symbols[s] += other.symbols[s];
    }
    for (int c = 0; c < distance_code_count; ++c) {
        distances[c] += other.distances[c];
    }
}

void token_histogram::remove(const token_histogram& part)
{
    for (int s = 0; s < symbol_count; ++s) {
        symbols[s] -= part.symbols[s];
    }
    for (int c = 0; c < distance_code_count; ++c) {
        distances[c] -= part.distances[c];
    }
}

namespace {

// Shorter length limits than 16 flatten a code: its data costs a little
// more, but its lengths take fewer bits to send, which wins in small blocks.
constexpr int symbol_limits[] = {max_code_length, 12, 10, 9, 8};
constexpr int distance_limits[] = {max_code_length, 7, 5, 4};
// In small blocks rare symbols are also priced as if they were a little more
// frequent: their lengths draw together and cost less to send.
constexpr uint32_t frequency_floors[] = {1, 2, 3, 5, 8};
constexpr uint64_t small_block_codes = 4096;

int used_symbols(std::span<const uint32_t> freqs)
{
    return static_cast<int>(std::count_if(freqs.begin(), freqs.end(), [](uint32_t f) { return f > 0; }));
}

// Bits of the length code's header, the symbol-code lengths sent through it
// and the symbol codes, for the symbol lengths in plan; fills the plan's
// runs and length code. The zero runs are laid out twice: with guessed
// costs, then with the costs of the length code the first layout gave.
uint64_t symbol_code_bits(const token_histogram& h, block_plan& plan)
{
    uint64_t data_bits = 0;
    for (int s = 0; s < symbol_count; ++s) {
        data_bits += uint64_t{h.symbols[s]} * plan.symbol_lengths[s];
    }
    uint64_t best = UINT64_MAX;
    block_plan trial = plan;
    zero_run_costs costs = default_zero_costs;
    for (int round = 0; round < 2; ++round) {
        make_runs(trial.symbol_lengths, costs, trial.runs);
        std::array<uint32_t, length_code_count> run_freqs{};
        for (const block_plan::run_item& r : trial.runs) {
            ++run_freqs[r.symbol];
        }
        trial.length_code_lengths.fill(0);
        trial.single_length_code = single_used(run_freqs);
        if (trial.single_length_code < 0) {
            limited_code_lengths(run_freqs, max_code_length, trial.length_code_lengths);
        }
        uint64_t bits = symbol_count_bits + data_bits;
        bits +=
            small_code_header_bits(trial.length_code_lengths, trial.single_length_code, length_code_count_bits, true);
        for (const block_plan::run_item& r : trial.runs) {
            bits += trial.length_code_lengths[r.symbol] + r.extra_bits;
        }
        if (bits < best) {
            best = bits;
            plan.runs = trial.runs;
            plan.length_code_lengths = trial.length_code_lengths;
            plan.single_length_code = trial.single_length_code;
        }
        // A zero-run symbol the length code lacks would have to be added to
        // it: priced as a long code.
        auto cost_of = [&](int symbol, uint32_t extra) {
            const uint32_t len = trial.length_code_lengths[symbol];
            return (trial.single_length_code == symbol ? 0 : len ? len : 7) + extra;
        };
        costs = {cost_of(single_zero_symbol, 0), cost_of(short_zero_run_symbol, short_run_bits),
                 cost_of(long_zero_run_symbol, long_run_bits)};
    }
    return best;
}

uint64_t distance_code_bits(const token_histogram& h, const block_plan& plan)
{
    uint64_t bits =
        small_code_header_bits(plan.distance_lengths, plan.single_distance, distance_code_count_bits, false);
    for (int c = 0; c < distance_code_count; ++c) {
        bits += uint64_t{h.distances[c]} * plan.distance_lengths[c];
    }
    return bits;
}

// The symbol code and its header: the cheapest of the length limits.
uint64_t plan_symbol_code(const token_histogram& h, bool thorough, block_plan& plan)
{
    plan.symbol_lengths.fill(0);
    plan.length_code_lengths.fill(0);
    plan.runs.clear();
    plan.single_symbol = single_used(h.symbols);
    if (plan.single_symbol >= 0) {
        plan.single_length_code = 0;
        return 2 * symbol_count_bits + 2 * length_code_count_bits;
    }
    const int needed = std::bit_width(static_cast<unsigned>(used_symbols(h.symbols) - 1));
    uint64_t codes = 0;
    for (uint32_t f : h.symbols) {
        codes += f;
    }
    block_plan trial;
    uint64_t best = UINT64_MAX;
    std::array<uint32_t, symbol_count> floored{};
    for (uint32_t floor : frequency_floors) {
        if (floor > 1 && (codes > small_block_codes || !thorough)) {
            break;
        }
        for (int s = 0; s < symbol_count; ++s) {
            floored[s] = h.symbols[s] ? std::max(h.symbols[s], floor) : 0;
        }
        uint64_t previous = UINT64_MAX;
        for (int limit : symbol_limits) {
            if (limit < needed || (limit < max_code_length && !thorough)) {
                break;
            }
            limited_code_lengths(floored, limit, trial.symbol_lengths);
            const uint64_t bits = symbol_code_bits(h, trial);
            const bool worse = bits > previous;
            previous = bits;
            if (worse) {
                break;  // tighter limits only cost more from here on
            }
            if (bits < best) {
                best = bits;
                plan.symbol_lengths = trial.symbol_lengths;
                plan.length_code_lengths = trial.length_code_lengths;
                plan.single_length_code = trial.single_length_code;
                plan.runs = trial.runs;
            }
        }
    }
    return best;
}

uint64_t plan_distance_code(const token_histogram& h, block_plan& plan)
{
    plan.distance_lengths.fill(0);
    plan.single_distance = single_used(h.distances);
    if (plan.single_distance >= 0) {
        return distance_code_bits(h, plan);
    }
    const int needed = std::bit_width(static_cast<unsigned>(used_symbols(h.distances) - 1));
    std::array<uint8_t, distance_code_count> best_lengths{};
    uint64_t best = UINT64_MAX;
    for (int limit : distance_limits) {
        if (limit < needed) {
            continue;
        }
        limited_code_lengths(h.distances, limit, plan.distance_lengths);
        const uint64_t bits = distance_code_bits(h, plan);
        if (bits < best) {
            best = bits;
            best_lengths = plan.distance_lengths;
        }
    }
    plan.distance_lengths = best_lengths;
    return best;
}

}  // namespace

token_histogram histogram_of(std::span<const token> tokens)
{
    token_histogram h;
    for (token t : tokens) {
        h.add(t);
    }
    return h;
}

void plan_block(std::span<const token> tokens, block_plan& plan, bool thorough)
{
    plan_block(histogram_of(tokens), plan, thorough);
}

void plan_block(const token_histogram& h, block_plan& plan, bool thorough)
{
    uint64_t extra_bits = 0;
    for (int c = 0; c < distance_code_count; ++c) {
        extra_bits += uint64_t{h.distances[c]} * static_cast<uint64_t>(distance_extra_bits(c));
    }
    plan.bits = block_size_bits + extra_bits + plan_symbol_code(h, thorough, plan) + plan_distance_code(h, plan);
}

void write_block(const block_plan& plan, std::span<const token> tokens, bit_writer& out)
{
    std::array<uint16_t, symbol_count> symbol_codes{};
    std::array<uint16_t, distance_code_count> distance_codes{};
    std::array<uint16_t, length_code_count> length_codes{};
    canonical_codes(plan.symbol_lengths, symbol_codes);
    canonical_codes(plan.distance_lengths, distance_codes);
    canonical_codes(plan.length_code_lengths, length_codes);

    out.put(static_cast<uint32_t>(tokens.size()), block_size_bits);
    put_small_code_header(out, plan.length_code_lengths, plan.single_length_code, length_code_count_bits, true);
    if (plan.single_symbol >= 0) {
        out.put(0, symbol_count_bits);
        out.put(static_cast<uint32_t>(plan.single_symbol), symbol_count_bits);
    } else {
        out.put(static_cast<uint32_t>(sent_count(plan.symbol_lengths)), symbol_count_bits);
        for (const block_plan::run_item& r : plan.runs) {
            out.put(length_codes[r.symbol], plan.length_code_lengths[r.symbol]);
            out.put(r.extra, r.extra_bits);
        }
    }
    put_small_code_header(out, plan.distance_lengths, plan.single_distance, distance_code_count_bits, false);

    for (token t : tokens) {
        out.put(symbol_codes[t.symbol], plan.symbol_lengths[t.symbol]);
        if (!is_match(t)) {
            continue;
        }
        const int cls = distance_class(t.offset);
        out.put(distance_codes[cls], plan.distance_lengths[cls]);
        const int extra = distance_extra_bits(cls);
        out.put(t.offset & ((1u << extra) - 1), extra);
    }
}

namespace {

// f * log2(f) for the counts most symbols of a block have, worked out
// once; a larger count's is worked out when needed.
constexpr std::size_t counts_in_table = 4096;

const std::vector<double>& count_log_table()
{
    static const std::vector<double> table = [] {
        std::vector<double> t(counts_in_table, 0.0);
        for (std::size_t f = 1; f < t.size(); ++f) {
            t[f] = static_cast<double>(f) * std::log2(static_cast<double>(f));
        }
        return t;
    }();
    return table;
}

double count_log(const std::vector<double>& table, uint32_t f)
{
    return f < table.size() ? table[f] : f * std::log2(static_cast<double>(f));
}

// The estimate of one block, its frequencies given one by one.
class estimate_sums {
public:
    estimate_sums() : table_(count_log_table()) {}

    void count_symbol(uint32_t f)
    {
        symbols_.count(table_, f);
    }
    void count_distance(int cls, uint32_t f)
    {
        distances_.count(table_, f);
        if (cls >= 2) {
            extra_ += double(f) * (cls - 1);
        }
    }
    double bits() const
    {
        return 60.0 + symbols_.bits() + distances_.bits() + extra_;
    }

private:
    // Entropy of a code plus about four header bits per used symbol: the
    // sum of f * log2(total / f) is total * log2(total) less the sum of
    // f * log2(f).
    struct code_sums {
        uint64_t total = 0;
        double own = 0;
        int used = 0;
        void count(const std::vector<double>& table, uint32_t f)
        {
            if (f > 0) {
                total += f;
                own += count_log(table, f);
                ++used;
            }
        }
        double bits() const
        {
            return total == 0 ? 0.0
                              : static_cast<double>(total) * std::log2(static_cast<double>(total)) - own + 4.0 * used;
        }
    };
    const std::vector<double>& table_;
    code_sums symbols_;
    code_sums distances_;
    double extra_ = 0;
};

}  // namespace

uint64_t exact_bits(const token_histogram& histogram)
{
    block_plan plan;
    plan_block(histogram, plan, false);
    return plan.bits;
}

double estimate_split_bits(const token_histogram& left, const token_histogram& whole)
{
    estimate_sums first;
    estimate_sums second;
    for (int s = 0; s < symbol_count; ++s) {
        if (whole.symbols[s] != 0) {  // most length symbols are not used
            first.count_symbol(left.symbols[s]);
            second.count_symbol(whole.symbols[s] - left.symbols[s]);
        }
    }
    for (int c = 0; c < distance_code_count; ++c) {
        first.count_distance(c, left.distances[c]);
        second.count_distance(c, whole.distances[c] - left.distances[c]);
    }
    return first.bits() + second.bits();
}

}  // namespace qnpack
