#include "tools/pack/encoder.h"

#include <algorithm>
#include <cstring>

#include "tools/pack/bit_writer.h"
#include "tools/pack/block_splitter.h"
#include "tools/pack/block_writer.h"
#include "tools/pack/format.h"
#include "tools/pack/match_finder.h"
#include "tools/pack/parser.h"

namespace qnpack {

namespace {

// A segment never holds more bytes than a block may hold codes, so any
// parse of it fits in blocks of at most 65535 codes.
constexpr uint32_t segment_bytes = max_block_codes;
constexpr std::size_t buffer_bytes = window_size + segment_bytes + max_match;
constexpr std::size_t output_flush_bytes = 1 << 16;

enum class parse_kind { greedy, lazy, optimal };

struct level_settings {
    int max_chain;  // chain links tried (greedy, lazy) or tree nodes visited (optimal)
    int nice_length;
    parse_kind parse;
    int passes;  // optimal parse only
    bool split;  // look for block boundaries inside a segment
};

constexpr level_settings levels[] = {
    {4, 16, parse_kind::greedy, 0, false},      // 1
    {8, 32, parse_kind::greedy, 0, false},      // 2
    {16, 64, parse_kind::lazy, 0, false},       // 3
    {32, 128, parse_kind::lazy, 0, true},       // 4
    {64, 256, parse_kind::lazy, 0, true},       // 5
    {12, 96, parse_kind::optimal, 2, true},     // 6
    {128, 192, parse_kind::optimal, 2, true},   // 7
    {512, 256, parse_kind::optimal, 3, true},   // 8
    {4096, 256, parse_kind::optimal, 4, true},  // 9
};

const level_settings& settings_for(int level)
{
    return levels[std::clamp(level, fastest_level, best_level) - 1];
}

// The input window: the 4096 bytes before the segment being parsed, the
// segment and a little more, refilled as the segments advance.
class input_window {
public:
    explicit input_window(const read_function& read) : read_(read), bytes_(buffer_bytes) {}

    // Moves the window so that it starts at most 4096 bytes before pos and
    // fills it; false when reading failed.
    bool advance_to(uint32_t pos)
    {
        if (pos - base_ > window_size) {
            const uint32_t drop = pos - window_size - base_;
            std::memmove(bytes_.data(), bytes_.data() + drop, filled_ - drop);
            filled_ -= drop;
            base_ += drop;
        }
        while (!at_end_ && filled_ < bytes_.size()) {
            const long got = read_(bytes_.data() + filled_, bytes_.size() - filled_);
            if (got < 0) {
                return false;
            }
            if (got == 0) {
                at_end_ = true;
            }
            filled_ += static_cast<std::size_t>(got);
        }
        return true;
    }

    const uint8_t* data() const
    {
        return bytes_.data();
    }
    uint32_t base() const
    {
        return base_;
    }
    uint32_t end() const
    {
        return base_ + static_cast<uint32_t>(filled_);
    }
    const uint8_t* at(uint32_t pos) const
    {
        return bytes_.data() + (pos - base_);
    }

private:
    const read_function& read_;
    std::vector<uint8_t> bytes_;
    std::size_t filled_ = 0;
    uint32_t base_ = 0;
    bool at_end_ = false;
};

// True when every code of the block takes no bits: one symbol, and for a
// match one distance class without extra bits.
bool codes_take_no_bits(const block_plan& plan)
{
    return plan.single_symbol >= 0 && (plan.single_symbol < literal_count ||
                                       (plan.single_distance >= 0 && distance_extra_bits(plan.single_distance) == 0));
}

// Writes the segment's blocks; true when the last one's codes take no bits.
bool write_segment_blocks(std::span<const token> tokens, bool split, bit_writer& out)
{
    std::vector<std::size_t> starts;
    if (split) {
        starts = split_blocks(tokens);
    } else {
        starts.push_back(0);
    }
    block_plan plan;
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : tokens.size();
        const std::span<const token> block = tokens.subspan(starts[b], end - starts[b]);
        plan_block(block, plan);
        write_block(plan, block, out);
    }
    return codes_take_no_bits(plan);
}

}  // namespace

encode_result encode(int level, const read_function& read, const write_function& write)
{
    const level_settings& settings = settings_for(level);
    encode_result result;
    input_window window(read);
    match_finder finder(settings.max_chain, settings.nice_length);
    tree_match_finder tree(settings.max_chain);
    price_model model;
    bool have_model = false;
    bit_writer bits;
    std::vector<uint8_t> out;
    std::vector<token> tokens;

    // Whether the data so far ends with a block whose codes take no bits.
    bool ends_in_bitless_codes = false;
    auto flush = [&](bool all) {
        if (all) {
            // Such a block ending on a byte boundary ends the data with its
            // header, and a decoder that reads ahead of the codes may take
            // the end of its input for the end of the data and stop early:
            // one zero byte after it lets every decoder finish the block.
            if (ends_in_bitless_codes && bits.at_byte_boundary()) {
                bits.put(0, 8);
            }
            bits.pad_to_byte();
        }
        if (!all && bits.pending_bytes() < output_flush_bytes) {
            return true;
        }
        out.clear();
        bits.take_bytes(out);
        result.packed_size += out.size();
        return out.empty() || write(out.data(), out.size());
    };

    uint32_t pos = 0;
    for (;;) {
        if (!window.advance_to(pos)) {
            result.read_failed = true;
            return result;
        }
        if (pos == window.end()) {
            break;
        }
        finder.set_data(window.data(), window.base());
        tree.set_data(window.data(), window.base());
        const segment seg{pos, std::min(window.end(), pos + segment_bytes), window.end(), window.at(pos)};
        tokens.clear();
        if (settings.parse == parse_kind::optimal) {
            if (!have_model) {
                model.set_initial(seg.bytes, seg.end - seg.begin);
            }
            const int passes = have_model ? std::max(1, settings.passes - 1) : settings.passes;
            parse_optimal(tree, seg, settings.nice_length, passes, model, tokens);
            have_model = true;
        } else {
            parse_lazy(finder, seg, settings.parse == parse_kind::lazy, settings.nice_length, tokens);
        }
        ends_in_bitless_codes = write_segment_blocks(tokens, settings.split, bits);
        if (!flush(false)) {
            result.write_failed = true;
            return result;
        }
        pos = seg.end;
    }
    result.unpacked_size = pos;
    if (!flush(true)) {
        result.write_failed = true;
    }
    return result;
}

std::vector<uint8_t> encode_bytes(std::span<const uint8_t> input, int level)
{
    std::size_t taken = 0;
    std::vector<uint8_t> out;
    encode(
        level,
        [&](uint8_t* buffer, std::size_t size) {
            const std::size_t n = std::min(size, input.size() - taken);
            if (n > 0) {
                std::memcpy(buffer, input.data() + taken, n);
            }
            taken += n;
            return static_cast<long>(n);
        },
        [&](const uint8_t* bytes, std::size_t size) {
            out.insert(out.end(), bytes, bytes + size);
            return true;
        });
    return out;
}

}  // namespace qnpack
