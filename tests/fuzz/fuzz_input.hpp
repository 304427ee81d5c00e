// Turns a fuzzer's byte stream into the values a hostile caller would pass:
// counts, doubles drawn mostly from the awkward corners (NaN, infinities,
// subnormals, the extremes, small integers that repeat), and raw bit patterns.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace fuzz {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    bool empty() const { return p_ == end_; }

    std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }

    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }

    // A count up to `limit`, small ones most often.
    std::size_t count(std::size_t limit) {
        const std::uint8_t b = byte();
        std::size_t n = b < 192   ? b % 16
                        : b < 240 ? byte()
                                  : (static_cast<std::size_t>(byte()) << 8) | byte();
        return n > limit ? n % (limit + 1) : n;
    }

    double real() {
        const std::uint8_t kind = byte();
        switch (kind % 8) {
            case 0: {  // raw bits: anything at all
                double d;
                const std::uint64_t bits = u64();
                std::memcpy(&d, &bits, sizeof d);
                return d;
            }
            case 1:
                return special(byte());
            case 2:
            case 3:  // small integers repeat, so x collide and sorted runs appear
                return static_cast<double>(static_cast<std::int8_t>(byte()) % 8);
            case 4:  // a small integer scaled by a power of two: huge and tiny magnitudes
                return std::ldexp(
                    static_cast<double>(static_cast<std::int8_t>(byte())),
                    static_cast<int>(byte() % 160) - 80 + (kind >= 128 ? (kind % 2 ? 900 : -1000) : 0));
            default:  // plain values in a modest range
                return static_cast<double>(static_cast<std::int16_t>(byte() | (byte() << 8))) / 64.0;
        }
    }

    static double special(std::uint8_t which) {
        constexpr double table[] = {
            0.0,
            -0.0,
            1.0,
            -1.0,
            std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::denorm_min(),
            -std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::min(),
            std::numeric_limits<double>::max(),
            -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::epsilon(),
            1.0 + std::numeric_limits<double>::epsilon(),
            1e300,
            -1e300,
            1e-300,
            0.5,
            2.0,
            1e-12,
            1e16,
            9007199254740993.0,
            0.1,
        };
        return table[which % (sizeof table / sizeof table[0])];
    }

    std::vector<double> reals(std::size_t n) {
        std::vector<double> v(n);
        for (double& d : v) d = real();
        return v;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

inline bool same_bits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// The same value, NaN signs and payloads aside.
inline bool same_value(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || same_bits(a, b);
}

[[noreturn]] inline void fail(const char* what, const char* family, int line) {
    std::fprintf(stderr, "fuzz invariant broken (%s, line %d): %s\n", family, line, what);
    std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(cond, family)                          \
    do {                                                  \
        if (!(cond)) fuzz::fail(#cond, family, __LINE__); \
    } while (0)
