// shortest_number, the views' floating-point text where the standard
// library has no floating-point to_chars, against to_chars itself: the
// same text for every value, over a table of the hard cases and seeded
// random bit patterns.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "shortest_number.h"

namespace {

template <class T> void expect_as_to_chars(T value) {
    if (!std::isfinite(value)) return;
    char expected[64], actual[64];
    char* expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
    char* actual_end = shortest_number::write(actual, value);
    ASSERT_EQ(std::string(actual, actual_end), std::string(expected, expected_end))
        << "for " << std::hexfloat << value;
}

template <class T> void expect_table() {
    using limits = std::numeric_limits<T>;
    const T table[] = {T(0), -T(0), T(1), T(-1), T(0.1), T(1.5), T(100), T(1e-3), T(123456), T(1e7), T(1e16),
                       T(1e22), T(1e23), T(9.5), T(0.3), T(2.5e-5), limits::min(), limits::max(),
                       limits::denorm_min(), limits::epsilon(), T(4294967296.0), T(1152921504606846976.0)};
    for (T value : table) expect_as_to_chars(value);
    // Next to powers of two the interval that reads back is lopsided.
    for (int e = limits::min_exponent - limits::digits; e < limits::max_exponent; ++e) {
        T power = std::ldexp(T(1), e);
        expect_as_to_chars(power);
        expect_as_to_chars(std::nextafter(power, T(0)));
        expect_as_to_chars(std::nextafter(power, limits::infinity()));
    }
}

TEST(ShortestNumber, TableAndPowersOfTwoAsToChars) {
    expect_table<float>();
    expect_table<double>();
}

TEST(ShortestNumber, RandomBitsAndWholeNumbersAsToChars) {
    std::mt19937_64 random(20270103);
    for (int i = 0; i < 2000; ++i) {
        uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        expect_as_to_chars(d);
        uint32_t low = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &low, sizeof f);
        expect_as_to_chars(f);
        // Whole numbers, which to_chars writes out in full when fixed is shorter.
        const int shift = static_cast<int>(random() % 64);
        expect_as_to_chars(static_cast<double>(static_cast<int64_t>(random() >> shift)));
        expect_as_to_chars(static_cast<float>(static_cast<int64_t>(random() >> shift)));
        // Short decimals, as programs write them.
        expect_as_to_chars(static_cast<double>(random() % 100000) / 1000);
        expect_as_to_chars(static_cast<float>(random() % 100000) / 100);
    }
}

}  // namespace
