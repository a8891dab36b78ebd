#include "pack/encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "pack/bit_writer.h"
#include "pack/block_splitter.h"
#include "pack/block_writer.h"
#include "pack/format.h"
#include "pack/match_finder.h"
#include "pack/parser.h"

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
    int passes;            // optimal parse only
    bool split;            // look for block boundaries inside a segment
    bool thorough;         // weigh flatter codes for each block written
    int block_rounds = 0;  // optimal parse only: parses of each block again, priced by its own codes
};

// Chosen along the curve of size against processor time that
// tools/bench/level_curve.sh draws: -6 is its knee (below it sizes grow
// fast, above it the time does). At -6 a deeper tree with a shorter nice
// length finds as much for less than the flatter codes cost to weigh;
// past -6 a third parse pass gains more than a deeper tree, so -7 takes
// the pass first and -8 and -9 the depth. At -8 and -9 the last pass is
// one over each block, priced by the codes the block will be sent with.
constexpr level_settings levels[] = {
    {4, 16, parse_kind::greedy, 0, false, true},         // 1
    {8, 32, parse_kind::greedy, 0, false, true},         // 2
    {16, 64, parse_kind::lazy, 0, false, true},          // 3
    {32, 128, parse_kind::lazy, 0, true, true},          // 4
    {64, 256, parse_kind::lazy, 0, true, true},          // 5
    {16, 48, parse_kind::optimal, 2, true, false},       // 6
    {24, 128, parse_kind::optimal, 3, true, true},       // 7
    {512, 256, parse_kind::optimal, 2, true, true, 1},   // 8
    {4096, 256, parse_kind::optimal, 3, true, true, 1},  // 9
};

const level_settings& settings_for(int level)
{
    return levels[std::clamp(level, fastest_level, best_level) - 1];
}

// The input window: the 4096 bytes before the segment being parsed, the
// segment and a little more, refilled as the segments advance; or bytes
// held in memory, all of them at once.
class input_window {
public:
    explicit input_window(const read_function& read) : read_(&read), own_(buffer_bytes), data_(own_.data()) {}
    explicit input_window(std::span<const uint8_t> bytes) : data_(bytes.data()), filled_(bytes.size()), at_end_(true) {}

    // Moves the window so that it starts at most 4096 bytes before pos and
    // fills it; false when reading failed.
    bool advance_to(uint32_t pos)
    {
        if (read_ == nullptr) {
            return true;
        }
        if (pos - base_ > window_size) {
            const uint32_t drop = pos - window_size - base_;
            std::memmove(own_.data(), own_.data() + drop, filled_ - drop);
            filled_ -= drop;
            base_ += drop;
        }
        while (!at_end_ && filled_ < own_.size()) {
            const long got = (*read_)(own_.data() + filled_, own_.size() - filled_);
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
        return data_;
    }
    uint32_t base() const
    {
        return base_;
    }
    bool at_end() const
    {
        return at_end_;
    }
    uint32_t end() const
    {
        return base_ + static_cast<uint32_t>(filled_);
    }
    const uint8_t* at(uint32_t pos) const
    {
        return data_ + (pos - base_);
    }

private:
    const read_function* read_ = nullptr;  // none for bytes in memory
    std::vector<uint8_t> own_;
    const uint8_t* data_;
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

// Writes the segment's blocks, beginning where starts says when the parse
// chose them (else empty); true when the last one's codes take no bits.
bool write_segment_blocks(std::span<const token> tokens, const level_settings& settings,
                          std::vector<std::size_t> starts, bit_writer& out)
{
    if (starts.empty()) {
        starts = settings.split ? split_blocks(tokens) : std::vector<std::size_t>{0};
    }
    block_plan plan;
    for (std::size_t b = 0; b < starts.size(); ++b) {
        const std::size_t end = b + 1 < starts.size() ? starts[b + 1] : tokens.size();
        const std::span<const token> block = tokens.subspan(starts[b], end - starts[b]);
        plan_block(block, plan, settings.thorough);
        write_block(plan, block, out);
    }
    return codes_take_no_bits(plan);
}

// One segment on its way through the stages: found by the first (its
// matches, or its tokens straight away for the greedy and lazy parses),
// parsed by the second, written as blocks by the third.
struct segment_work {
    bool chunk_start = false;  // the first segment of a chunk
    segment_matches found;
    std::vector<token> tokens;
    std::vector<std::size_t> block_starts;  // where the parse chose the blocks, else empty
    bool read_failed = false;
};
using work_item = std::unique_ptr<segment_work>;

// Reads the input and finds each segment's matches, segment by segment,
// each chunk's with a finder that starts afresh.
class finding_stage {
public:
    // The input read from the start.
    finding_stage(const level_settings& settings, const read_function& read)
        : settings_(settings),
          window_(read),
          finder_(settings.max_chain, settings.nice_length),
          tree_(settings.max_chain)
    {
    }
    // One chunk in memory, from bytes[prior] on, after the bytes before it.
    finding_stage(const level_settings& settings, std::span<const uint8_t> bytes, std::size_t prior)
        : settings_(settings),
          window_(bytes),
          finder_(settings.max_chain, settings.nice_length),
          tree_(settings.max_chain),
          pos_(static_cast<uint32_t>(prior)),
          chunk_end_(prior)
    {
    }

    // Fills work with the next segment; false at the end of the input, and
    // when reading failed (work.read_failed is then set).
    bool next(segment_work& work)
    {
        work.read_failed = false;
        if (!window_.advance_to(pos_)) {
            work.read_failed = true;
            return false;
        }
        if (pos_ == window_.end()) {
            return false;
        }
        work.chunk_start = pos_ == chunk_end_;
        if (work.chunk_start) {
            chunk_end_ = uint64_t{pos_} + chunk_bytes;
        }
        // Nothing past the chunk's end is looked at.
        const auto data_end = static_cast<uint32_t>(std::min<uint64_t>(window_.end(), chunk_end_));
        finder_.set_data(window_.data(), window_.base());
        tree_.set_data(window_.data(), window_.base());
        if (work.chunk_start) {
            start_chunk(data_end);
        }
        const segment seg{pos_, std::min(data_end, pos_ + segment_bytes), data_end, window_.at(pos_)};
        work.tokens.clear();
        work.block_starts.clear();
        if (settings_.parse == parse_kind::optimal) {
            collect_matches(tree_, seg, settings_.nice_length, work.found);
        } else {
            parse_lazy(finder_, seg, settings_.parse == parse_kind::lazy, settings_.nice_length, work.tokens);
        }
        pos_ = seg.end;
        return true;
    }

    // Whether the input ends where the segments so far end.
    bool input_done() const
    {
        return window_.at_end() && pos_ == window_.end();
    }
    uint32_t position() const
    {
        return pos_;
    }

private:
    // A fresh finder at the chunk's start (pos_) holding the up to 4096
    // bytes before it, as they would be inserted while skipped.
    void start_chunk(uint32_t data_end)
    {
        const uint32_t from = pos_ - std::min<uint32_t>(pos_ - window_.base(), window_size);
        if (settings_.parse == parse_kind::optimal) {
            tree_.reset();
            for (uint32_t p = from; p < pos_; ++p) {
                tree_.skip(p, static_cast<int>(std::min<uint32_t>(max_match, data_end - p)));
            }
        } else {
            finder_.reset();
            for (uint32_t p = from; p < pos_ && p + min_match <= data_end; ++p) {
                finder_.insert(p);
            }
        }
    }

    const level_settings& settings_;
    input_window window_;
    match_finder finder_;
    tree_match_finder tree_;
    uint32_t pos_ = 0;
    uint64_t chunk_end_ = 0;  // where the current chunk ends; at pos_ a new one starts
};

// The parse that takes the longest match wherever there is one.
void greedy_parse(const segment_matches& found, std::vector<token>& tokens)
{
    tokens.clear();
    const std::size_t n = found.bytes.size();
    for (std::size_t i = 0; i < n;) {
        const uint32_t last = found.first[i + 1];
        if (last > found.first[i]) {
            const match m = found.matches[last - 1];
            tokens.push_back({static_cast<uint16_t>(match_symbol(m.length)), m.offset});
            i += m.length;
        } else {
            tokens.push_back({found.bytes[i], 0});
            ++i;
        }
    }
}

// The optimal parse of each segment, priced by the statistics of the one
// before; a chunk's first starts afresh. From the neutral model, the
// passes over some data (tables of numbers) settle on prices that shun
// matches, and keep them from segment to segment: such data packed far
// larger than the lazy parse makes it.
class parsing_stage {
public:
    explicit parsing_stage(const level_settings& settings) : settings_(settings) {}

    void run(segment_work& work)
    {
        if (settings_.parse != parse_kind::optimal) {
            return;
        }
        if (work.chunk_start) {
            have_model_ = false;
        }
        const int passes = have_model_ ? std::max(1, settings_.passes - 1) : settings_.passes;
        if (have_model_) {
            parse_optimal(work.found, passes, model_, work.tokens);
        } else {
            parse_from_scratch(work.found, passes, work.tokens);
        }
        parse_by_blocks(work.found, settings_.block_rounds, work.tokens, work.block_starts);
        have_model_ = true;
    }

private:
    // A chunk's first segment: its passes from the neutral model, unless
    // their codes would cost a good deal more than the greedy parse's
    // (prices that shun matches, which the passes keep once they have them):
    // then from the greedy parse's prices, and the greedy parse itself where
    // that is still dearer.
    void parse_from_scratch(const segment_matches& found, int passes, std::vector<token>& tokens)
    {
        model_.set_initial(found.bytes.data(), found.bytes.size());
        parse_optimal(found, passes, model_, tokens);
        std::vector<token> greedy;
        greedy_parse(found, greedy);
        const uint64_t greedy_bits = exact_bits(histogram_of(greedy));
        if (greedy_bits + greedy_bits / 32 >= exact_bits(histogram_of(tokens))) {
            return;
        }
        model_.set_from_tokens(greedy);
        parse_optimal(found, passes, model_, tokens);
        if (greedy_bits < exact_bits(histogram_of(tokens))) {
            tokens.swap(greedy);
            model_.set_from_tokens(tokens);
        }
    }

    const level_settings& settings_;
    price_model model_;
    bool have_model_ = false;
};

// The blocks of each segment, and the compressed bytes out.
class block_stage {
public:
    block_stage(const level_settings& settings, const write_function& write) : settings_(settings), write_(write) {}

    // False when writing failed.
    bool run(const segment_work& work)
    {
        ends_in_bitless_codes_ = write_segment_blocks(work.tokens, settings_, work.block_starts, bits_);
        return flush(false);
    }

    // The rest of the data, padded to a whole byte; false when writing failed.
    bool finish()
    {
        end_data(bits_, ends_in_bitless_codes_);
        return flush(true);
    }

    uint64_t packed_size() const
    {
        return packed_size_;
    }

private:
    bool flush(bool all)
    {
        if (!all && bits_.pending_bytes() < output_flush_bytes) {
            return true;
        }
        out_.clear();
        bits_.take_bytes(out_);
        packed_size_ += out_.size();
        return out_.empty() || write_(out_.data(), out_.size());
    }

    const level_settings& settings_;
    const write_function& write_;
    bit_writer bits_;
    std::vector<uint8_t> out_;
    uint64_t packed_size_ = 0;
    bool ends_in_bitless_codes_ = false;  // whether the data so far ends with such a block
};

// Work items handed from one stage to the next, a few at most. Closing it
// from the giving side lets the taker empty it; cancelling it ends every
// wait on it at once.
class hand_over {
public:
    void give(work_item item)
    {
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_) {
                items_.push_back(std::move(item));
            }
        }
        changed_.notify_all();
    }
    // The next item; empty when closed and emptied, or cancelled.
    work_item take()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cancelled_ || closed_ || !items_.empty(); });
        if (cancelled_ || items_.empty()) {
            return nullptr;
        }
        work_item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    void close()
    {
        set(closed_);
    }
    void cancel()
    {
        set(cancelled_);
    }

private:
    void set(bool& flag)
    {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<work_item> items_;
    bool closed_ = false;
    bool cancelled_ = false;
};

// Segments in flight at once: one in each stage and one waiting before each
// of the two later ones.
constexpr int items_in_flight = 5;

struct stages {
    finding_stage& finding;
    parsing_stage& parsing;
    block_stage& blocks;
};

// The stages one after the other, from work on (a segment found, when
// more).
void run_in_turn(const stages& s, segment_work& work, bool more, encode_result& result)
{
    while (more) {
        s.parsing.run(work);
        if (!s.blocks.run(work)) {
            result.write_failed = true;
            return;
        }
        more = s.finding.next(work);
    }
    result.read_failed = work.read_failed;
}

// Each stage in a thread of its own (the blocks in the caller's), the
// segments going from one to the next through hand_overs, from first (a
// segment found) on. False, with nothing done, when the threads cannot be
// started.
bool run_in_threads(const stages& s, work_item& first, encode_result& result)
{
    hand_over free_items, found, parsed;
    auto cancel_all = [&] {
        free_items.cancel();
        found.cancel();
        parsed.cancel();
    };
    bool read_failed = false;
    bool first_taken = false;
    auto find = [&] {
        while (work_item item = free_items.take()) {
            // The first segment was found before the threads started.
            const bool got = !first_taken || s.finding.next(*item);
            first_taken = true;
            if (!got) {
                read_failed = item->read_failed;
                break;
            }
            found.give(std::move(item));
        }
        found.close();
    };
    auto parse = [&] {
        while (work_item item = found.take()) {
            s.parsing.run(*item);
            parsed.give(std::move(item));
        }
        parsed.close();
    };
    std::thread finder_thread;
    std::thread parser_thread;
    try {
        finder_thread = std::thread(find);
        parser_thread = std::thread(parse);
    } catch (const std::system_error&) {
        // A thread that did start has taken nothing yet and ends at once.
        cancel_all();
        if (finder_thread.joinable()) {
            finder_thread.join();
        }
        return false;
    }
    free_items.give(std::move(first));
    for (int i = 1; i < items_in_flight; ++i) {
        free_items.give(std::make_unique<segment_work>());
    }
    while (work_item item = parsed.take()) {
        if (!s.blocks.run(*item)) {
            result.write_failed = true;
            cancel_all();
            break;
        }
        free_items.give(std::move(item));
    }
    free_items.close();
    finder_thread.join();
    parser_thread.join();
    // A read failure ends the finder, and the rest of the stages drain.
    result.read_failed = read_failed;
    return true;
}

}  // namespace

encode_result encode(int level, const read_function& read, const write_function& write, bool in_threads)
{
    const level_settings& settings = settings_for(level);
    encode_result result;
    finding_stage finding(settings, read);
    parsing_stage parsing(settings);
    block_stage blocks(settings, write);
    const stages s{finding, parsing, blocks};

    auto work = std::make_unique<segment_work>();
    const bool more = finding.next(*work);
    // One segment or none gains nothing from threads.
    const bool several = more && !finding.input_done();
    if (!several || !in_threads || !run_in_threads(s, work, result)) {
        run_in_turn(s, *work, more, result);
    }
    result.unpacked_size = finding.position();
    if (!result.read_failed && !result.write_failed) {
        result.write_failed = !blocks.finish();
    }
    result.packed_size = blocks.packed_size();
    return result;
}

bool encode_chunk(int level, std::span<const uint8_t> bytes, std::size_t prior, bit_writer& out)
{
    const level_settings& settings = settings_for(level);
    finding_stage finding(settings, bytes, prior);
    parsing_stage parsing(settings);
    // Kept from chunk to chunk, so that its memory is set up once a thread.
    thread_local segment_work work;
    bool ends_in_bitless_codes = false;
    while (finding.next(work)) {
        parsing.run(work);
        ends_in_bitless_codes = write_segment_blocks(work.tokens, settings, work.block_starts, out);
    }
    return ends_in_bitless_codes;
}

void end_data(bit_writer& out, bool ends_in_bitless_codes)
{
    // A block whose codes take no bits ending on a byte boundary ends the
    // data with its header, and a decoder that reads ahead of the codes may
    // take the end of its input for the end of the data and stop early:
    // one zero byte after it lets every decoder finish the block.
    if (ends_in_bitless_codes && out.at_byte_boundary()) {
        out.put(0, 8);
    }
    out.pad_to_byte();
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
