// Shared pieces of the unpack tests: a bit writer for hand-made compressed
// data (most significant bit first), a small block encoder, packed-file
// containers around the data, decoding them from memory, and a scratch
// folder mounted as drive C: for extracting them as the installer does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "testing/test_support.h"
#include "unpack/packed_file.h"

namespace unpack_test {

class bit_writer {
public:
    // Appends the low count bits of value, top bit first.
    void put(std::uint32_t value, int count)
    {
        for (int k = count - 1; k >= 0; --k) {
            accumulator_ = static_cast<std::uint8_t>(accumulator_ << 1 | ((value >> k) & 1));
            if (++used_ == 8) {
                bytes_.push_back(static_cast<char>(accumulator_));
                accumulator_ = 0;
                used_ = 0;
            }
        }
        bit_count_ += static_cast<std::size_t>(count);
    }
    // The bytes so far, the last one filled with 0 bits.
    std::string bytes() const
    {
        std::string out = bytes_;
        if (used_ != 0) {
            out.push_back(static_cast<char>(accumulator_ << (8 - used_)));
        }
        return out;
    }
    std::size_t bit_count() const
    {
        return bit_count_;
    }

private:
    std::string bytes_;
    std::uint8_t accumulator_ = 0;
    int used_ = 0;
    std::size_t bit_count_ = 0;
};

// One LZ77 step: a literal (symbol below 256) or a match of length
// symbol - 253 starting offset + 1 bytes back.
struct token {
    int symbol;
    int offset = 0;
};
inline token literal(int byte)
{
    return {byte};
}
inline token match(int length, int distance)
{
    return {length + 253, distance - 1};
}

// Lengths of a complete code over k symbols: 2^L - k of length L - 1, the
// rest of length L, where 2^L is the first power of two not below k.
inline std::vector<int> balanced_lengths(int k)
{
    int bits = 0;
    while ((1 << bits) < k) {
        ++bits;
    }
    int shorter = (1 << bits) - k;
    std::vector<int> lengths(static_cast<std::size_t>(k), bits);
    for (int i = 0; i < shorter; ++i) {
        lengths[static_cast<std::size_t>(i)] = bits - 1;
    }
    return lengths;
}

// Canonical codes of the lengths: (code, length) per symbol, length 0 for
// symbols without a code.
inline std::vector<std::pair<std::uint32_t, int>> canonical_codes(const std::vector<int>& lengths)
{
    std::vector<std::pair<std::uint32_t, int>> codes(lengths.size(), {0, 0});
    std::uint32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == length) {
                codes[s] = {code++, length};
            }
        }
        code <<= 1;
    }
    return codes;
}

// Code lengths of the length or distance code: 3 bits each, and for 7 or
// more the value 7 followed by one 1 bit per length above 7 and a 0 bit;
// with zero_run, the 2-bit zero-run count 0 after the third.
inline void put_aux_lengths(bit_writer& bits, const std::vector<int>& lengths, int count_bits, bool zero_run)
{
    bits.put(static_cast<std::uint32_t>(lengths.size()), count_bits);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        int v = lengths[i];
        if (v < 7) {
            bits.put(static_cast<std::uint32_t>(v), 3);
        } else {
            bits.put(7, 3);
            for (int k = 7; k < v; ++k) {
                bits.put(1, 1);
            }
            bits.put(0, 1);
        }
        if (zero_run && i == 2) {
            bits.put(0, 2);
        }
    }
}

// The length code the test blocks use unless told otherwise: all 19
// symbols, 4 and 5 bits long, so that every symbol length and both zero
// runs can be sent.
inline const std::vector<int>& plain_length_code()
{
    static const std::vector<int> lengths = balanced_lengths(19);
    return lengths;
}

// The symbol code's lengths (symbol s at index s), sent with the length
// code of the given lengths (which were sent just before).
inline void put_symbol_lengths(bit_writer& bits, const std::vector<int>& lengths,
                               const std::vector<int>& length_code = plain_length_code())
{
    auto codes = canonical_codes(length_code);
    auto put_code = [&](int c) {
        bits.put(codes.at(static_cast<std::size_t>(c)).first, codes.at(static_cast<std::size_t>(c)).second);
    };
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    bits.put(static_cast<std::uint32_t>(n), 9);
    for (std::size_t i = 0; i < n;) {
        std::size_t run = 0;
        while (i + run < n && lengths[i + run] == 0) {
            ++run;
        }
        if (run >= 20) {
            std::size_t take = std::min<std::size_t>(run, 531);
            put_code(2);
            bits.put(static_cast<std::uint32_t>(take - 20), 9);
            i += take;
        } else if (run >= 3) {
            std::size_t take = std::min<std::size_t>(run, 18);
            put_code(1);
            bits.put(static_cast<std::uint32_t>(take - 3), 4);
            i += take;
        } else if (run >= 1) {
            put_code(0);
            i += 1;
        } else {
            put_code(lengths[i] + 2);
            i += 1;
        }
    }
}

inline int distance_class(int offset)
{
    int k = 0;
    while ((1 << k) <= offset) {
        ++k;
    }
    return k;
}

// One block for the tokens: the symbol code is a complete code over the
// symbols used (the single-symbol form when there is one), the distance
// code likewise over the classes used. block_size_field stands in the
// block-size field (-1: the number of tokens).
inline void put_block(bit_writer& bits, const std::vector<token>& tokens, int block_size_field = -1,
                      const std::vector<int>& length_code = plain_length_code())
{
    std::vector<int> symbols;
    std::vector<int> classes;
    for (const token& t : tokens) {
        if (std::find(symbols.begin(), symbols.end(), t.symbol) == symbols.end()) {
            symbols.push_back(t.symbol);
        }
        int k = distance_class(t.offset);
        if (t.symbol >= 256 && std::find(classes.begin(), classes.end(), k) == classes.end()) {
            classes.push_back(k);
        }
    }
    std::sort(symbols.begin(), symbols.end());
    std::sort(classes.begin(), classes.end());

    bits.put(static_cast<std::uint32_t>(block_size_field < 0 ? tokens.size() : block_size_field), 16);
    put_aux_lengths(bits, length_code, 5, true);
    std::vector<int> symbol_lengths(510, 0);
    if (symbols.size() == 1) {
        bits.put(0, 9);
        bits.put(static_cast<std::uint32_t>(symbols[0]), 9);
    } else {
        std::vector<int> lengths = balanced_lengths(static_cast<int>(symbols.size()));
        for (std::size_t i = 0; i < symbols.size(); ++i) {
            symbol_lengths[static_cast<std::size_t>(symbols[i])] = lengths[i];
        }
        put_symbol_lengths(bits, symbol_lengths, length_code);
    }
    std::vector<int> class_lengths(13, 0);
    if (classes.size() <= 1) {
        bits.put(0, 4);
        bits.put(classes.empty() ? 0u : static_cast<std::uint32_t>(classes[0]), 4);
    } else {
        std::vector<int> lengths = balanced_lengths(static_cast<int>(classes.size()));
        for (std::size_t i = 0; i < classes.size(); ++i) {
            class_lengths[static_cast<std::size_t>(classes[i])] = lengths[i];
        }
        std::size_t n = 13;
        while (class_lengths[n - 1] == 0) {
            --n;
        }
        put_aux_lengths(bits, std::vector<int>(class_lengths.begin(), class_lengths.begin() + static_cast<long>(n)), 4,
                        false);
    }
    auto symbol_codes = canonical_codes(symbol_lengths);
    auto class_codes = canonical_codes(class_lengths);
    for (const token& t : tokens) {
        bits.put(symbol_codes[static_cast<std::size_t>(t.symbol)].first,
                 symbol_codes[static_cast<std::size_t>(t.symbol)].second);
        if (t.symbol >= 256) {
            int k = distance_class(t.offset);
            bits.put(class_codes[static_cast<std::size_t>(k)].first, class_codes[static_cast<std::size_t>(k)].second);
            if (k > 1) {
                bits.put(static_cast<std::uint32_t>(t.offset - (1 << (k - 1))), k - 1);
            }
        }
    }
}

// What the tokens decode to, computed without a window (bytes
// before the first one read as 0).
inline std::string expand(const std::vector<token>& tokens)
{
    std::string out;
    for (const token& t : tokens) {
        if (t.symbol < 256) {
            out.push_back(static_cast<char>(t.symbol));
            continue;
        }
        for (int k = 0; k < t.symbol - 253; ++k) {
            long from = static_cast<long>(out.size()) - t.offset - 1;
            out.push_back(from < 0 ? '\0' : out[static_cast<std::size_t>(from)]);
        }
    }
    return out;
}

// A packed file around compressed data. packed_size < 0: the data's length.
struct container {
    std::string name = "OUT.BIN";
    std::uint32_t unpacked_size = 0;
    long long packed_size = -1;
    std::uint16_t trailer = 0;
    std::uint16_t word_0 = 0;  // the header words at offsets 0 and 16
    std::uint16_t word_16 = 0;
    std::vector<std::string> extension_records;  // each record's L + 2 bytes after its length word
    std::string data;
};

inline void put_word(std::string& out, unsigned value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline std::string header_bytes(const container& c)
{
    std::string header;
    put_word(header, c.word_0);
    header += std::string(6, '\0');
    std::uint32_t packed =
        c.packed_size < 0 ? static_cast<std::uint32_t>(c.data.size()) : static_cast<std::uint32_t>(c.packed_size);
    put_word(header, packed & 0xFFFF);
    put_word(header, packed >> 16);
    put_word(header, c.unpacked_size & 0xFFFF);
    put_word(header, c.unpacked_size >> 16);
    put_word(header, c.word_16);
    return header + c.name;
}

inline std::string packed_bytes(const container& c)
{
    std::string header = header_bytes(c);
    std::string out;
    put_word(out, static_cast<unsigned>(header.size()));
    out += header;
    put_word(out, c.trailer);
    for (const std::string& record : c.extension_records) {
        put_word(out, static_cast<unsigned>(record.size() - 2));
        out += record;
    }
    put_word(out, 0);
    return out + c.data;
}

// The running CRC the reader keeps: reflected 0x1021 from 0xFFFF.
inline std::uint16_t crc_of(std::uint16_t crc, const std::string& bytes)
{
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0x8408 : crc >> 1);
        }
    }
    return crc;
}

// Decodes a packed file held in memory, as qnpack test does, with its
// member's bytes in output; the result of decode_packed_source.
inline int decode_packed(const std::string& file, std::string* output = nullptr, packed_file_report* report = nullptr)
{
    // One decoder for every file, as the installer keeps one.
    static unpack_state state;
    memory_input input{reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), 0};
    std::string decoded;
    unpack_sink sink{[](void* context, const std::uint8_t* bytes, std::size_t count) {
                         static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), count);
                         return true;
                     },
                     &decoded};
    packed_file_report unused;
    int result = decode_packed_source(&state, memory_source(&input), sink, report != nullptr ? report : &unused);
    if (output != nullptr) {
        *output = decoded;
    }
    return result;
}

// Equal byte strings, or where they first differ (without printing them).
inline testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << ", first difference at " << at;
}

// What the DOS layer under test does beyond plain DOS, found once by trying
// it on a scratch drive. Some checks need a layer that writes a file from
// its start beside the old one and puts it in place only at a successful
// close (a discard keeps the old file, or leaves none where there was
// none), or one that knows a hard link for the same file; they are skipped
// where the layer does not do that.
struct layer_abilities {
    bool discards_writes = false;
    bool knows_hard_links = false;
    long long folder_free = -1;  // what a scratch folder without a limit has free
};

inline const layer_abilities& layer()
{
    static const layer_abilities found = [] {
        layer_abilities abilities;
        support::reset_machine();
        std::string folder = support::make_temp_dir("unpack-layer");
        std::string error;
        if (!host::mount('Z', folder, -1, &error)) {
            return abilities;
        }
        // More than a stream holds, so that some of it reaches the disk.
        const std::string fresh(10000, 'n');
        auto discarded = [&](const char* dos_path) {
            dos::FILE* stream = dos::fopen(dos_path, "wb");
            if (stream == nullptr) {
                return false;
            }
            dos::fwrite(fresh.data(), 1, fresh.size(), stream);
            bool unseen =
                !support::file_exists(folder + "/NEW.TXT") && support::read_file(folder + "/OLD.TXT") == "old";
            return dos::fdiscard(stream) == 0 && unseen;
        };
        support::write_file(folder + "/OLD.TXT", "old");
        abilities.discards_writes = discarded("Z:\\OLD.TXT") && discarded("Z:\\NEW.TXT") &&
                                    support::read_file(folder + "/OLD.TXT") == "old" &&
                                    support::list_dir(folder) == std::vector<std::string>{"OLD.TXT"};
        std::error_code ec;
        std::filesystem::create_hard_link(folder + "/OLD.TXT", folder + "/LINK.TXT", ec);
        abilities.knows_hard_links = !ec && dos::samefile("Z:\\OLD.TXT", "Z:\\LINK.TXT") == 1;
        abilities.folder_free = dos::diskfree(26);
        host::reset();
        return abilities;
    }();
    return found;
}

// A fresh machine with a scratch folder as drive C:, current.
class mounted_folder : public testing::Test {
protected:
    void SetUp() override
    {
        layer();
        support::reset_machine();
        folder = support::make_temp_dir("unpack");
        std::string error;
        ASSERT_TRUE(host::mount('C', folder, -1, &error)) << error;
        dos::setdisk(2);
        ASSERT_EQ(dos::chdir("C:\\"), 0);
    }
    void TearDown() override
    {
        host::reset();
    }

    // Writes a packed file into the folder under name.
    void put_packed(const std::string& name, const std::string& bytes)
    {
        support::write_file(folder + "/" + name, bytes);
    }
    std::string path_of(const std::string& name) const
    {
        return folder + "/" + name;
    }

    // Writes the packed file PACKED.EX_, extracts it and reads the member
    // back under the container's name ("" when it was not left behind).
    int extract(const container& c, std::string* output = nullptr)
    {
        put_packed("PACKED.EX_", packed_bytes(c));
        int result = extract_packed_file("PACKED.EX_");
        if (output != nullptr) {
            std::string host = path_of(c.name);
            *output = support::file_exists(host) ? support::read_file(host) : "";
        }
        return result;
    }
    // The entries of the folder besides PACKED.EX_.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names = support::list_dir(folder);
        names.erase(std::remove(names.begin(), names.end(), "PACKED.EX_"), names.end());
        return names;
    }

    std::string folder;
};

}  // namespace unpack_test
