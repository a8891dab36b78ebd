// The demo's own pseudo-random numbers (splitmix64), so that every run and
// every machine generates the same bytes.
#pragma once

#include <cstdint>

namespace demo {

class demo_random {
public:
    explicit demo_random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    uint32_t below(uint32_t n)
    {
        return static_cast<uint32_t>(next() % n);
    }
    template <typename T, std::size_t N>
    const T& pick(const T (&items)[N])
    {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

}  // namespace demo
