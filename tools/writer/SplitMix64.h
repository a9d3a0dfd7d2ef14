#pragma once

#include <cstdint>

// A small seeded generator (splitmix64) whose sequence is the same on every machine and with
// every standard library, so generated practices are identical byte for byte.
class SplitMix64
{
public:
    explicit SplitMix64(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) for n > 0 (Lemire's multiply-shift; the bias is far below anything a
    // test data set shows).
    std::uint32_t below(std::uint32_t n)
    {
        return std::uint32_t(((next() >> 32) * std::uint64_t(n)) >> 32);
    }
    // True with probability percent / 100.
    bool chance(std::uint32_t percent) { return below(100) < percent; }

private:
    std::uint64_t m_state;
};
