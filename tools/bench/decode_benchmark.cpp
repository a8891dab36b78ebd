// Decode throughput of the installer's extraction code, in MB/s of output,
// on streams of a few megabytes made by a small fixed-code writer below.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "unpack/packed_file.h"

namespace {

constexpr std::size_t stream_bytes = 4 << 20;
constexpr int window = 4096;
constexpr int max_block_codes = 65535;

class bit_writer {
public:
    void put(std::uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k) {
            current_ = static_cast<std::uint8_t>(current_ << 1 | ((value >> k) & 1));
            if (++used_ == 8) {
                bytes_.push_back(static_cast<char>(current_));
                used_ = 0;
            }
        }
    }
    std::string finish()
    {
        while (used_ != 0) {
            put(0, 1);
        }
        return bytes_;
    }

private:
    std::string bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed codes every block sends. Symbol code: the 510 symbols in a
// complete code of 2 codes of 8 bits and 508 of 9. Distance code: the 13
// classes, 3 of 3 bits and 10 of 4. Canonical code of symbol s: symbols 0
// and 1 are 0000000x, the others 9 bits from 000000100 up.
std::uint32_t symbol_code(int s, int& length)
{
    length = s < 2 ? 8 : 9;
    return s < 2 ? static_cast<std::uint32_t>(s) : static_cast<std::uint32_t>(s + 2);
}
std::uint32_t class_code(int k, int& length)
{
    length = k < 3 ? 3 : 4;
    return k < 3 ? static_cast<std::uint32_t>(k) : static_cast<std::uint32_t>(k + 3);
}

void put_block_header(bit_writer& bits, int codes)
{
    bits.put(static_cast<std::uint32_t>(codes), 16);
    // Length code: symbols 10 and 11 (code lengths 8 and 9) of one bit each.
    bits.put(12, 5);
    bits.put(0, 3), bits.put(0, 3), bits.put(0, 3), bits.put(3, 2);
    for (int i = 6; i < 10; ++i) {
        bits.put(0, 3);
    }
    bits.put(1, 3), bits.put(1, 3);
    // Symbol code lengths: 8, 8, then 508 nines; length code 0 = 10, 1 = 11.
    bits.put(510, 9);
    bits.put(0, 1), bits.put(0, 1);
    for (int i = 2; i < 510; ++i) {
        bits.put(1, 1);
    }
    // Distance code lengths: 3, 3, 3, then ten 4s.
    bits.put(13, 4);
    for (int k = 0; k < 13; ++k) {
        bits.put(k < 3 ? 3 : 4, 3);
    }
}

struct token {
    int symbol;
    int offset;
};

void put_token(bit_writer& bits, const token& t)
{
    int length = 0;
    std::uint32_t code = symbol_code(t.symbol, length);
    bits.put(code, length);
    if (t.symbol < 256) {
        return;
    }
    int k = 0;
    while ((1 << k) <= t.offset) {
        ++k;
    }
    code = class_code(k, length);
    bits.put(code, length);
    if (k > 1) {
        bits.put(static_cast<std::uint32_t>(t.offset - (1 << (k - 1))), k - 1);
    }
}

// Greedy LZ77 over the data with a 3-byte hash and one candidate each.
std::vector<token> parse(const std::string& data)
{
    std::vector<token> tokens;
    std::vector<int> last(1 << 16, -1);
    std::size_t i = 0;
    while (i < data.size()) {
        int length = 0;
        int from = -1;
        if (i + 3 <= data.size()) {
            unsigned h =
                (static_cast<unsigned char>(data[i]) * 506832829u ^
                 static_cast<unsigned char>(data[i + 1]) * 2654435761u ^ static_cast<unsigned char>(data[i + 2])) &
                0xFFFF;
            from = last[h];
            last[h] = static_cast<int>(i);
            if (from >= 0 && static_cast<int>(i) - from <= window) {
                while (length < 256 && i + static_cast<std::size_t>(length) < data.size() &&
                       data[static_cast<std::size_t>(from + length)] == data[i + static_cast<std::size_t>(length)]) {
                    ++length;
                }
            }
        }
        if (length >= 3) {
            tokens.push_back({length + 253, static_cast<int>(i) - from - 1});
            i += static_cast<std::size_t>(length);
        } else {
            tokens.push_back({static_cast<unsigned char>(data[i]), 0});
            ++i;
        }
    }
    return tokens;
}

std::string compressed(const std::vector<token>& tokens)
{
    bit_writer bits;
    for (std::size_t start = 0; start < tokens.size(); start += max_block_codes) {
        std::size_t end = std::min(tokens.size(), start + max_block_codes);
        put_block_header(bits, static_cast<int>(end - start));
        for (std::size_t i = start; i < end; ++i) {
            put_token(bits, tokens[i]);
        }
    }
    return bits.finish();
}

void put_word(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

std::string packed_file(const std::string& data)
{
    std::string body = compressed(parse(data));
    std::string header(8, '\0');
    put_word(header, static_cast<std::uint32_t>(body.size() & 0xFFFF));
    put_word(header, static_cast<std::uint32_t>(body.size() >> 16));
    put_word(header, static_cast<std::uint32_t>(data.size() & 0xFFFF));
    put_word(header, static_cast<std::uint32_t>(data.size() >> 16));
    put_word(header, 0);
    header += "BENCH.OUT";
    std::string out;
    put_word(out, static_cast<std::uint32_t>(header.size()));
    out += header;
    put_word(out, 0);
    put_word(out, 0);
    return out + body;
}

// Text-like data: words drawn from a small vocabulary (many matches).
std::string text_data()
{
    static const char* const words[] = {"install ", "menu ", "directory ", "the ",   "program ",
                                        "drive ",   "file ", "QUINTREL ",  "batch ", "copy ",
                                        "and ",     "\r\n",  "of ",        "path ",  "screen "};
    std::string out;
    unsigned seed = 7;
    while (out.size() < stream_bytes) {
        seed = seed * 1103515245u + 12345u;
        out += words[(seed >> 16) % (sizeof words / sizeof words[0])];
    }
    out.resize(stream_bytes);
    return out;
}

// Random bytes: literals only.
std::string random_data()
{
    std::string out(stream_bytes, '\0');
    unsigned seed = 11;
    for (char& c : out) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// The output of extract_text: written to a DOS drive, as the installer
// writes it, on a scratch folder mounted as C:.
void mount_scratch_drive()
{
    static std::string folder;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "decode_benchmark-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
    host::reset();
    std::string error;
    if (!host::mount('C', folder, -1, &error)) {
        std::abort();
    }
    dos::setdisk(2);
    dos::chdir("C:\\");
}

// The packed file is decoded from memory; extracting writes the member to
// the DOS drive, testing writes nothing.
void run(benchmark::State& state, const std::string& data, bool write_member)
{
    const std::string bytes = packed_file(data);
    if (write_member) {
        mount_scratch_drive();
    }
    static unpack_state decoder;
    for (auto _ : state) {
        packed_file_report report;
        memory_input input{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), 0};
        int result = write_member
                         ? extract_packed_source(&decoder, memory_source(&input), false, packed_file_self{}, &report)
                         : decode_packed_source(&decoder, memory_source(&input), unpack_sink{}, &report);
        if (result != 0 || report.output_bytes != data.size()) {
            state.SkipWithError("the stream did not decode");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(data.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ratio"] = static_cast<double>(bytes.size()) / static_cast<double>(data.size());
}

void decode_text(benchmark::State& state)
{
    run(state, text_data(), false);
}
void decode_random(benchmark::State& state)
{
    run(state, random_data(), false);
}
void extract_text(benchmark::State& state)
{
    run(state, text_data(), true);
}

}  // namespace

BENCHMARK(decode_text)->Unit(benchmark::kMillisecond);
BENCHMARK(decode_random)->Unit(benchmark::kMillisecond);
BENCHMARK(extract_text)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
