#include "tools/qnpack/pack_pool.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "pack/bit_writer.h"
#include "pack/encoder.h"
#include "pack/member_crc.h"
#include "tools/qnpack/pack_file.h"
#include "unpack/crc.h"

namespace qnpack {

namespace {

// The input bytes held at once: members are read while their sizes
// together stay below this, and one member at a time whatever its size.
constexpr std::uint64_t input_bytes_in_flight = std::uint64_t{256} << 20;

// A member being packed: its input, and each chunk's bits and CRC once done.
struct member_work {
    pool_file* file = nullptr;
    std::uint64_t charged = 0;  // its share of input_bytes_in_flight
    std::vector<std::uint8_t> input;
    std::size_t chunks = 0;
    std::size_t next = 0;  // the next chunk no thread has taken
    std::size_t done = 0;  // the chunks finished
    std::vector<bit_writer> bits;
    std::vector<std::uint16_t> crcs;  // each chunk's CRC, taken from 0
    bool ends_in_bitless_codes = false;
};

class pool {
public:
    pool(std::vector<pool_file>& files, int level, bool to_memory) : files_(files), level_(level), to_memory_(to_memory)
    {
    }

    // Takes work until none is left: chunks of the members being packed,
    // the earliest member's first, else the next file to read.
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (member_work* w = with_chunk_left()) {
                const std::size_t chunk = w->next++;
                lock.unlock();
                encode_one(*w, chunk);
                lock.lock();
                if (++w->done == w->chunks) {
                    lock.unlock();
                    finish(*w);
                    lock.lock();
                    release(w);
                }
            } else if (next_file_ < files_.size() && may_read(files_[next_file_])) {
                auto fresh = std::make_unique<member_work>();
                fresh->file = &files_[next_file_++];
                fresh->charged = fresh->file->size;
                in_flight_ += fresh->charged;
                ++reading_;
                lock.unlock();
                const bool has_chunks = start(*fresh);
                lock.lock();
                --reading_;
                if (has_chunks) {
                    active_.push_back(std::move(fresh));
                } else {
                    in_flight_ -= fresh->charged;
                }
                changed_.notify_all();
            } else if (next_file_ == files_.size() && reading_ == 0) {
                // The chunks still being encoded are others' to finish.
                return;
            } else {
                changed_.wait(lock);
            }
        }
    }

private:
    member_work* with_chunk_left()
    {
        for (const auto& w : active_) {
            if (w->next < w->chunks) {
                return w.get();
            }
        }
        return nullptr;
    }

    bool may_read(const pool_file& f) const
    {
        return in_flight_ == 0 || in_flight_ + f.size <= input_bytes_in_flight;
    }

    void release(member_work* w)
    {
        in_flight_ -= w->charged;
        active_.remove_if([w](const std::unique_ptr<member_work>& a) { return a.get() == w; });
        changed_.notify_all();
    }

    // Reads the file (or copies one put as it is); true when chunks are
    // left to encode, false when it is done with or failed.
    bool start(member_work& w)
    {
        pool_file& f = *w.file;
        if (f.as_is) {
            f.done = to_memory_ ? read_whole(f.in, f.bytes, f.error) : copy_whole(f.out, f.in, f.error);
            return false;
        }
        if (!read_member(f.in, f.member, to_memory_ ? nullptr : &f.out, w.input, f.error)) {
            return false;
        }
        w.chunks = (w.input.size() + chunk_bytes - 1) / chunk_bytes;
        w.bits.resize(w.chunks);
        w.crcs.resize(w.chunks);
        if (w.chunks == 0) {
            finish(w);
            return false;
        }
        return true;
    }

    void encode_one(member_work& w, std::size_t chunk)
    {
        const std::size_t begin = chunk * chunk_bytes;
        const std::size_t size = std::min<std::size_t>(chunk_bytes, w.input.size() - begin);
        const std::size_t prior = std::min<std::size_t>(begin, window_size);
        const std::span<const std::uint8_t> bytes(w.input.data() + begin - prior, prior + size);
        const bool bitless = encode_chunk(level_, bytes, prior, w.bits[chunk]);
        w.crcs[chunk] = crc16_update(0, w.input.data() + begin, size);
        if (chunk + 1 == w.chunks) {
            w.ends_in_bitless_codes = bitless;
        }
    }

    // Joins the chunks and writes the packed file.
    void finish(member_work& w)
    {
        pool_file& f = *w.file;
        bit_writer all;
        std::uint16_t crc = 0;
        for (std::size_t c = 0; c < w.chunks; ++c) {
            all.append(w.bits[c]);
            w.bits[c] = bit_writer();
            const std::size_t size = std::min<std::size_t>(chunk_bytes, w.input.size() - c * chunk_bytes);
            crc = crc_over_zeros(crc, size) ^ w.crcs[c];
        }
        end_data(all, w.ends_in_bitless_codes);
        std::vector<std::uint8_t> compressed;
        all.take_bytes(compressed);
        const std::uint64_t unpacked = w.input.size();
        w.input = std::vector<std::uint8_t>();
        f.done = to_memory_ ? compressed_to_memory(f.in, f.member, compressed, unpacked, crc, f.bytes, f.error)
                            : write_compressed(f.out, f.member, compressed, unpacked, crc, f.error);
    }

    std::vector<pool_file>& files_;
    const int level_;
    const bool to_memory_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_file_ = 0;
    int reading_ = 0;                                 // files being read, whose chunks are yet to come
    std::uint64_t in_flight_ = 0;                     // the input bytes charged to the members read
    std::list<std::unique_ptr<member_work>> active_;  // in the order of the files
};

}  // namespace

void pack_in_pool(std::vector<pool_file>& files, int level, bool to_memory)
{
    pool p(files, level, to_memory);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < cores; ++t) {
        try {
            threads.emplace_back([&p] { p.work(); });
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones there take the rest
        }
    }
    p.work();
    for (std::thread& t : threads) {
        t.join();
    }
}

}  // namespace qnpack
