/*
 * Generates the byte inputs the pack tests share, splits a packed file into its fields, and runs
 * compressed data back through two decoders, one an external program and one linked in. Inputs
 * come from generators with constant seeds, so a failing case can be run again. The container
 * reader reports failure through a flag in its result, while the decoders hand bytes back through
 * a reference and report success separately, so callers check both.
 */
#include "pack_helpers.h"

#include <algorithm>
#include <random>

#include "platform/dos.h"
#include "platform/host.h"
#include "testing/test_support.h"
#include "tools/bench/lzh_wrapper.h"
#include "unpack/packed_file.h"

namespace {

constexpr const char* lhasa_path = "/usr/bin/lhasa";

bytes random_bytes(std::size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    bytes b(n);
    for (auto& x : b) {
        x = static_cast<uint8_t>(gen());
    }
    return b;
}

// Text-like data: words from a small vocabulary, so that matches of all
// lengths and distances occur.
bytes word_text(std::size_t n, uint32_t seed)
{
    static const char* words[] = {"packed ", "member ",   "window ",   "the ",     "of ",  "block ", "code ",
                                  "length ", "distance ", "Quintrel ", "install ", "\r\n", "data ",  "file "};
    std::mt19937 gen(seed);
    bytes b;
    while (b.size() < n) {
        const char* w = words[gen() % std::size(words)];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
    }
    // The last word usually runs past n, so this only ever cuts.
    b.resize(n);
    return b;
}

// Little-endian read from the highest byte down: bytes 34 12 (hex) give 0x12, then 0x1234. There
// is no bounds check, so callers compare sizes first.
uint32_t le(const bytes& b, std::size_t at, int n)
{
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    }
    return v;
}

}  // namespace

// Labels serve as lookup keys for stress_input_named, so renaming one here makes tests that ask
// for the old label get empty data.
std::vector<stress_input> stress_inputs()
{
    std::vector<stress_input> inputs;
    inputs.push_back({"empty", {}});
    inputs.push_back({"one byte", {0x41}});
    inputs.push_back({"4095 bytes", word_text(4095, 1)});
    inputs.push_back({"4096 bytes", word_text(4096, 2)});
    inputs.push_back({"4097 bytes", word_text(4097, 3)});
    bytes runs(3000, 'A');
    runs.insert(runs.end(), 700, 'B');
    runs.push_back('C');
    runs.insert(runs.end(), 257, 0);
    inputs.push_back({"runs longer than 256", runs});
    bytes repeat = random_bytes(4096, 4);
    // Inserting a vector's own range into itself is undefined, hence the separate copy.
    const bytes copy = repeat;
    repeat.insert(repeat.end(), copy.begin(), copy.end());
    inputs.push_back({"repeat at distance 4096", repeat});
    inputs.push_back({"random", random_bytes(100000, 5)});
    inputs.push_back({"several blocks of literals", random_bytes(200000, 6)});
    inputs.push_back({"several blocks of text", word_text(400000, 7)});
    inputs.push_back({"one repeated byte", bytes(5000, 'x')});
    bytes two(9000);
    for (std::size_t i = 0; i < two.size(); ++i) {
        // 7919 leaves 2 modulo 13, so the pattern repeats every 13 bytes as aaabbbbaaabbb.
        two[i] = (i * 7919 % 13) < 6 ? 'a' : 'b';
    }
    inputs.push_back({"two symbols", two});
    // Byte i occurs fib(i) times in a scrambled order: an unlimited Huffman
    // code of these literals would be deeper than 16 bits.
    bytes skewed;
    uint32_t a = 1;
    uint32_t b = 1;
    // The second step recovers the old b: from 1, 1 come b = 2, a = 1, then b = 3, a = 2. The last
    // symbol, 'X', occurs 46368 times.
    for (int symbol = 0; symbol < 24; ++symbol, b = a + b, a = b - a) {
        skewed.insert(skewed.end(), a, static_cast<uint8_t>('A' + symbol));
    }
    // Unshuffled, each symbol would be one long run that matches could cover, leaving few literals
    // to skew the code.
    std::shuffle(skewed.begin(), skewed.end(), std::mt19937(8));
    inputs.push_back({"skewed frequencies", skewed});
    return inputs;
}

bytes stress_input_named(const std::string& label)
{
    for (const stress_input& in : stress_inputs()) {
        if (label == in.label) {
            return in.data;
        }
    }
    return {};
}

// An early return keeps the fields read so far and leaves well_formed false. With a 28-byte header
// the trailer word is at 30 and the data at 34.
packed_container read_container(const bytes& file)
{
    packed_container c;
    if (file.size() < 2) {
        return c;
    }
    c.header_size = static_cast<uint16_t>(le(file, 0, 2));
    const std::size_t trailer_at = 2 + c.header_size;
    // The sizes at 8 and 12 and the name from 18 on are read unchecked below, so a shorter header
    // must stop here.
    if (c.header_size < 18 || file.size() < trailer_at + 4) {
        return c;
    }
    c.header.assign(file.begin() + 2, file.begin() + static_cast<std::ptrdiff_t>(trailer_at));
    c.trailer = static_cast<uint16_t>(le(file, trailer_at, 2));
    c.packed_size = le(c.header, 8, 4);
    c.unpacked_size = le(c.header, 12, 4);
    c.member_name.assign(c.header.begin() + 18, c.header.end());
    const std::size_t data_at = trailer_at + 4;
    // The size must match exactly: a truncated file and one with extra bytes are both refused.
    if (le(file, trailer_at + 2, 2) != 0 || file.size() != data_at + c.packed_size) {
        return c;
    }
    c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(data_at), file.end());
    c.well_formed = true;
    return c;
}

bytes to_bytes(const std::string& s)
{
    return bytes(s.begin(), s.end());
}
std::string to_string(const bytes& b)
{
    return std::string(b.begin(), b.end());
}

bool lhasa_available()
{
    return support::file_exists(lhasa_path);
}

// The result reflects only the exit code; decoded takes whatever the program printed, even on
// failure, so callers compare it with the original themselves.
bool lhasa_decode(const bytes& compressed, const bytes& original, const std::string& scratch_dir, bytes& decoded,
                  std::string& reason)
{
    const std::string archive = scratch_dir + "/check.lzh";
    support::write_file(archive, to_string(qnpack::wrap_in_lzh(compressed, original, "DATA.BIN")));
    const support::run_result r = support::run_program({lhasa_path, "pq", archive});
    decoded = to_bytes(r.out);
    reason = r.err;
    return r.code == 0;
}

int unpack_member(const bytes& packed_file, bytes& member)
{
    // One state serves every call, so calls must not overlap between threads.
    static unpack_state state;
    memory_input input{packed_file.data(), packed_file.size(), 0};
    member.clear();
    // The lambda captures nothing and reaches member through the context pointer, appending each
    // piece in turn.
    unpack_sink sink{[](void* context, const uint8_t* data, std::size_t count) {
                         auto* out = static_cast<bytes*>(context);
                         out->insert(out->end(), data, data + count);
                         return true;
                     },
                     &member};
    packed_file_report report;
    return decode_packed_source(&state, memory_source(&input), sink, &report);
}
