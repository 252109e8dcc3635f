#pragma once

#include <cstdint>
#include <limits>

namespace tg {

/**
 * The program's random generator (xoshiro128**, seeded through splitmix64).
 * Several geometries reseed it for every trial, so seeding must be cheap;
 * a Mersenne Twister spends most of such a run filling its state.
 */
class Random
{
public:
    using result_type = uint32_t;

    explicit Random(uint64_t seed = 12345) { this->seed(seed); }

    void seed(uint64_t value)
    {
        for (uint32_t &word : m_state) {
            value += 0x9E3779B97F4A7C15ull;
            uint64_t z = value;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = uint32_t((z ^ (z >> 31)) >> 32);
        }
        if ((m_state[0] | m_state[1] | m_state[2] | m_state[3]) == 0)
            m_state[0] = 1;
    }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }

    result_type operator()()
    {
        const uint32_t result = rotl(m_state[1] * 5, 7) * 9;
        const uint32_t t = m_state[1] << 9;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 11);
        return result;
    }

private:
    static uint32_t rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    uint32_t m_state[4];
};

} // namespace tg
