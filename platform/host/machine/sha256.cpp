// SHA-256 as FIPS 180-4 defines it: 64-byte blocks, a message schedule of
// 64 words, eight working variables, the length in bits at the end.
#include "platform/host/machine/sha256.h"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Input of any length is gathered in a 64-byte buffer, and each time that fills, it is compressed
// into the eight running state words. Finishing sends the padding and the length through the same
// buffering path as the data, so the last block needs no code of its own. That also alters the
// running state, so an object yields one digest and takes no input afterwards.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t rotate_right(std::uint32_t x, int n)
{
    // n must lie in 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
    // value.
    return (x >> n) | (x << (32 - n));
}

}  // namespace

sha256::sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19}
{
}

void sha256::block(const std::uint8_t* data)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        // Words are big-endian whatever the host: bytes 61 62 63 80 give 0x61626380. The casts
        // keep a high first byte from shifting into the sign of an int.
        w[i] = static_cast<std::uint32_t>(data[4 * i]) << 24 | static_cast<std::uint32_t>(data[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(data[4 * i + 2]) << 8 | data[4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t v[8];
    std::memcpy(v, state_, sizeof v);
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t e = v[4];
        const std::uint32_t a = v[0];
        const std::uint32_t t1 = v[7] + (rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25)) +
                                 ((e & v[5]) ^ (~e & v[6])) + round_constants[i] + w[i];
        const std::uint32_t t2 = (rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22)) +
                                 ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
        // The ranges overlap, hence memmove. After the shift v[4] holds the old v[3], so adding t1
        // completes it.
        std::memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) {
        state_[i] += v[i];
    }
}

void sha256::add(const void* bytes, std::size_t count)
{
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    total_ += count;
    while (count > 0) {
        // With 60 bytes pending and 10 given, 4 complete the block and 6 stay pending.
        const std::size_t take = count < 64 - pending_count_ ? count : 64 - pending_count_;
        std::memcpy(pending_ + pending_count_, data, take);
        pending_count_ += take;
        data += take;
        count -= take;
        if (pending_count_ == 64) {
            block(pending_);
            pending_count_ = 0;
        }
    }
}

std::string sha256::hex()
{
    // A 1 bit, zeros up to 8 bytes short of a block, the length in bits.
    const std::uint64_t bits = total_ * 8;
    // The bit count is taken before this point because add also counts padding in total_. For 3
    // bytes, the 1 bit and 52 zero bytes reach 56; from 60, the zeros run through a block boundary
    // first.
    const std::uint8_t one = 0x80;
    add(&one, 1);
    const std::uint8_t zero = 0;
    while (pending_count_ != 56) {
        add(&zero, 1);
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    add(length, 8);
    std::string text;
    for (std::uint32_t word : state_) {
        char digits[9];
        // Leading zeros are kept, so the text always has 64 digits.
        std::snprintf(digits, sizeof digits, "%08x", word);
        text += digits;
    }
    return text;
}

}  // namespace host
