#include "shortest_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace shortest_number {

namespace {

template <class T> T read_back(const char* text);
template <> float read_back<float>(const char* text) { return std::strtof(text, nullptr); }
template <> double read_back<double>(const char* text) { return std::strtod(text, nullptr); }

// A decimal: digits (the first non-zero) times ten to `exponent` counted
// from the first digit, as "%e" writes it.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

Decimal decimal_of(const char* e_text) {
    Decimal d;
    const char* p = e_text;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    if (*p == 'e') d.exponent = std::atoi(p + 1);
    return d;
}

// `d` with one added to (or taken from) its last digit; the length stays.
Decimal step(Decimal d, int by) {
    int i = static_cast<int>(d.digits.size()) - 1;
    if (by > 0) {
        while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.digits.pop_back();
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    } else {
        while (i >= 0 && d.digits[i] == '0') d.digits[i--] = '9';
        if (i < 0) return Decimal{};  // below the smallest of its length
        --d.digits[i];
        if (d.digits[0] == '0') {
            d.digits.erase(d.digits.begin());
            d.digits += '9';
            --d.exponent;
        }
    }
    return d;
}

std::string scientific(const Decimal& d) {
    std::string s(1, d.digits[0]);
    if (d.digits.size() > 1) s += "." + d.digits.substr(1);
    char exponent[16];  // room for any int, as the compiler counts
    std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+', std::abs(d.exponent));
    return s + exponent;
}

std::string fixed(const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent < 0) return "0." + std::string(static_cast<size_t>(-d.exponent - 1), '0') + d.digits;
    if (n <= d.exponent + 1) return d.digits + std::string(static_cast<size_t>(d.exponent + 1 - n), '0');
    return d.digits.substr(0, static_cast<size_t>(d.exponent + 1)) + "." +
           d.digits.substr(static_cast<size_t>(d.exponent + 1));
}

template <class T> bool reads_back(const Decimal& d, T value) {
    return !d.digits.empty() && read_back<T>(scientific(d).c_str()) == value;
}

template <class T> char* write_shortest(char* out, T value, int most_digits) {
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0) {
        *out++ = '0';
        return out;
    }
    // A decimal of `digits` digits that reads back as the value, or none.
    auto candidate = [value](int digits) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(value));
        Decimal nearest = decimal_of(text);
        if (reads_back(nearest, value)) return nearest;
        // Next to a power of two the interval that reads back is lopsided:
        // a neighbour of the nearest may lie in it when the nearest does not.
        Decimal below = step(nearest, -1), above = step(nearest, +1);
        const bool below_ok = reads_back(below, value), above_ok = reads_back(above, value);
        if (below_ok && above_ok) {
            long double lo = std::strtold(scientific(below).c_str(), nullptr);
            long double hi = std::strtold(scientific(above).c_str(), nullptr);
            return value - lo <= hi - value ? below : above;
        }
        if (below_ok) return below;
        if (above_ok) return above;
        return Decimal{};
    };
    // Where some decimal of n digits reads back, one of n + 1 does (the
    // same with a 0 more): the fewest digits are found by halving.
    int fewest = 1, most = most_digits;
    while (fewest < most) {
        const int middle = (fewest + most) / 2;
        if (candidate(middle).digits.empty()) fewest = middle + 1;
        else most = middle;
    }
    Decimal found = candidate(fewest);
    while (found.digits.size() > 1 && found.digits.back() == '0') found.digits.pop_back();
    std::string s = scientific(found), f = fixed(found);
    // A whole number written fixed is written exactly, as to_chars does:
    // "1152921504606846976", not the shortest digits padded with zeros.
    if (f.size() <= s.size() && found.exponent + 1 >= static_cast<int>(found.digits.size())) {
        char whole[48];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
        f = whole;
    }
    const std::string& text = f.size() <= s.size() ? f : s;
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

char* write(char* out, float value) { return write_shortest(out, value, 9); }
char* write(char* out, double value) { return write_shortest(out, value, 17); }

}  // namespace shortest_number
