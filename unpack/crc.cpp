#include "unpack/crc.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "unpack/packed_format.h"

namespace {

// crc_step[k][b]: the CRC change of byte b followed by k zero bytes, so that
// sixteen bytes take sixteen independent lookups; crc_step[0] is the byte
// table.
using step_tables = std::array<std::array<std::uint16_t, 256>, 16>;

constexpr step_tables make_steps()
{
    step_tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned value = b;
        for (int k = 0; k < 8; ++k) {
            value = (value & 1) ? (value >> 1) ^ crc_polynomial : value >> 1;
        }
        t[0][b] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
        for (unsigned b = 0; b < 256; ++b) {
            t[k][b] = static_cast<std::uint16_t>(t[0][t[k - 1][b] & 0xFF] ^ (t[k - 1][b] >> 8));
        }
    }
    return t;
}

constexpr step_tables crc_step = make_steps();

// Sixteen bytes a step through crc_step.
unsigned sliced_update(unsigned value, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t* p = bytes + i;
        value = crc_step[15][(value ^ p[0]) & 0xFF] ^ crc_step[14][(value >> 8) ^ p[1]] ^ crc_step[13][p[2]] ^
                crc_step[12][p[3]] ^ crc_step[11][p[4]] ^ crc_step[10][p[5]] ^ crc_step[9][p[6]] ^ crc_step[8][p[7]] ^
                crc_step[7][p[8]] ^ crc_step[6][p[9]] ^ crc_step[5][p[10]] ^ crc_step[4][p[11]] ^ crc_step[3][p[12]] ^
                crc_step[2][p[13]] ^ crc_step[1][p[14]] ^ crc_step[0][p[15]];
    }
    for (; i < count; ++i) {
        value = crc_step[0][(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    }
    return value;
}

#if defined(__x86_64__)

// Folding with carry-less multiplication. The CRC is the remainder of the
// bytes' polynomial times x^16 modulo x^16 + x^12 + x^5 + 1, where the low
// bit of the first byte is the highest term; the register, which the first
// two bytes take in, starts it. Sixteen bytes loaded as a little-endian
// 128-bit value are such a polynomial with bit j the term x^(127 - j), and
// a 64-bit half with bit j the term x^(63 - j); the carry-less product of
// two halves holds the term x^(126 - j) at bit j, one power short of the
// 128-bit reading, which the constants make up. A 128-bit value followed
// by F more bits, H x^64 + L followed by D, is congruent to
// H x^(F + 64) + L x^F + D: the products of H with x^(F + 63) mod P and of
// L with x^(F - 1) mod P (as 64-bit halves) take its place, less than 80
// bits long. Four such values run side by side over 64 bytes a step, are
// folded into one, and its sixteen bytes, read as a message, give the CRC.

// x^n modulo the polynomial, in its plain form (bit d the term x^d).
constexpr unsigned power_mod(unsigned n)
{
    unsigned r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if ((r & 0x10000) != 0) {
            r ^= 0x11021;
        }
    }
    return r;
}

// A remainder as a 64-bit half: the term x^d at bit 63 - d.
constexpr long long as_half(unsigned remainder)
{
    unsigned long long half = 0;
    for (unsigned d = 0; d < 16; ++d) {
        if (((remainder >> d) & 1) != 0) {
            half |= 1ull << (63 - d);
        }
    }
    return static_cast<long long>(half);
}

// The constants of folding by 512 bits (four lanes on) and by 128 (one).
constexpr long long fold_512_high = as_half(power_mod(575));
constexpr long long fold_512_low = as_half(power_mod(511));
constexpr long long fold_128_high = as_half(power_mod(191));
constexpr long long fold_128_low = as_half(power_mod(127));

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i value, __m128i constants, __m128i next)
{
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00), _mm_clmulepi64_si128(value, constants, 0x11)),
        next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i load(const std::uint8_t* bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// count is at least 64.
__attribute__((target("pclmul,sse2"))) unsigned folded_update(unsigned value, const std::uint8_t* bytes,
                                                              std::size_t count)
{
    // The first half of a lane (its higher terms) meets the first constant.
    const __m128i by_512 = _mm_set_epi64x(fold_512_low, fold_512_high);
    const __m128i by_128 = _mm_set_epi64x(fold_128_low, fold_128_high);
    __m128i a0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(value)));
    __m128i a1 = load(bytes + 16);
    __m128i a2 = load(bytes + 32);
    __m128i a3 = load(bytes + 48);
    std::size_t i = 64;
    for (; i + 64 <= count; i += 64) {
        a0 = fold(a0, by_512, load(bytes + i));
        a1 = fold(a1, by_512, load(bytes + i + 16));
        a2 = fold(a2, by_512, load(bytes + i + 32));
        a3 = fold(a3, by_512, load(bytes + i + 48));
    }
    a1 = fold(a0, by_128, a1);
    a2 = fold(a1, by_128, a2);
    a3 = fold(a2, by_128, a3);
    for (; i + 16 <= count; i += 16) {
        a3 = fold(a3, by_128, load(bytes + i));
    }
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), a3);
    return sliced_update(sliced_update(0, rest, sizeof rest), bytes + i, count - i);
}

bool can_fold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return supported;
}

#endif

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count)
{
#if defined(__x86_64__)
    if (count >= 64 && can_fold()) {
        return static_cast<std::uint16_t>(folded_update(crc, bytes, count));
    }
#endif
    return static_cast<std::uint16_t>(sliced_update(crc, bytes, count));
}
