// Float literals: the tree holds the nearest float to the literal as
// written (rounded once, as strtof rounds), the semantic model gives the same
// value, and the JSON view's text reads back as it. Over a seeded set of
// generated literals, each kind in a program of its own; the outline lines
// that the old double rounding (atof, then a narrowing) would have printed
// differently are counted and printed, not asserted.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "test_support.h"
#include "tree_view.h"

namespace {

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

float float_of(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

struct Numbers : RecursiveVisitor {
    std::vector<Number*> found;
    void visitNumber(Number& n) override { found.push_back(&n); }
};

// The "float:" lines of an outline, in order.
std::vector<std::string> float_lines(const std::string& outline) {
    std::vector<std::string> lines;
    std::istringstream in(outline);
    for (std::string line; std::getline(in, line);)
        if (line.find("float:") != std::string::npos) lines.push_back(line);
    return lines;
}

// `digits` random significant digits (the first not 0) written in one of the
// literal's forms, worth about 10^exponent.
std::string decimal_literal(std::mt19937_64& random, int digits, int exponent) {
    std::string d;
    d += char('1' + random() % 9);
    for (int i = 1; i < digits; ++i) d += char('0' + random() % 10);
    switch (random() % 5) {
    case 0:  // 1.2345678e-26
        return d.substr(0, 1) + "." + d.substr(1) + "e" + std::to_string(exponent);
    case 1:  // 12345678e-33
        return d + "e" + std::to_string(exponent - digits + 1);
    case 2:  // .12345678e-25
        return "." + d + "e" + std::to_string(exponent + 1);
    case 3:  // 12345678.e-33
        return d + ".E" + std::to_string(exponent - digits + 1);
    default: {  // 0.0000123456, 1234.5678, 12345678900.0: no exponent
        if (exponent < 0) return "0." + std::string(size_t(-exponent - 1), '0') + d;
        if (exponent + 1 < digits) return d.substr(0, size_t(exponent + 1)) + "." + d.substr(size_t(exponent + 1));
        return d + std::string(size_t(exponent + 1 - digits), '0') + ".0";
    }
    }
}

// A literal of `digits` significant digits near the point halfway between
// the float `bits` and the next one up: where rounding twice can go wrong.
std::string near_midpoint(std::mt19937_64& random, uint32_t bits, int digits) {
    double low = float_of(bits), high = float_of(bits + 1);
    double half = low + (high - low) / 2;  // exact in double
    if (std::isinf(high)) half = double(FLT_MAX) + std::ldexp(1.0, 103);
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, half);
    std::string s(text);
    // Sometimes one unit more or less in the last digit.
    int nudge = int(random() % 3) - 1;
    size_t last = s.find('e') - 1;
    if (nudge == 1 && s[last] < '9') ++s[last];
    if (nudge == -1 && s[last] > '0') --s[last];
    return s;
}

struct Kind {
    const char* name;
    std::vector<std::string> literals;
};

std::vector<Kind> generated_literals() {
    std::mt19937_64 random(20270103);
    std::vector<Kind> kinds;

    Kind decimal{"decimal, 7-20 digits, 1e-46 to 1e39", {}};
    for (int i = 0; i < 20000; ++i)
        decimal.literals.push_back(decimal_literal(random, 7 + int(random() % 14), -46 + int(random() % 86)));
    kinds.push_back(decimal);

    Kind subnormal{"decimal subnormals, 7-20 digits", {}};
    for (int i = 0; i < 3000; ++i)
        subnormal.literals.push_back(decimal_literal(random, 7 + int(random() % 14), -46 + int(random() % 8)));
    kinds.push_back(subnormal);

    Kind midpoint{"near a halfway point between two normal floats", {}};
    for (int i = 0; i < 6000; ++i) {
        uint32_t bits = uint32_t(0x00800000u + random() % (0x7F7FFFFFu - 0x00800000u));
        midpoint.literals.push_back(near_midpoint(random, bits, 7 + int(random() % 14)));
    }
    kinds.push_back(midpoint);

    Kind tiny_midpoint{"near a halfway point between two subnormal floats", {}};
    for (int i = 0; i < 3000; ++i) {
        uint32_t bits = uint32_t(random() % 0x007FFFFFu);
        tiny_midpoint.literals.push_back(near_midpoint(random, bits, 7 + int(random() % 14)));
    }
    kinds.push_back(tiny_midpoint);

    Kind top{"near FLT_MAX and past it", {}};
    for (int digits = 7; digits <= 20; ++digits) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, double(FLT_MAX));
        top.literals.push_back(text);
        top.literals.push_back(near_midpoint(random, bits_of(FLT_MAX), digits));
        top.literals.push_back(near_midpoint(random, bits_of(FLT_MAX) - 1, digits));
    }
    for (const char* s : {"3.4028235e38", "3.40282357e38", "3.4028235677973366e38", "3.4028235677973367e38",
                          "3.4028236e38", "1e39", "1.0e999", "999999999999999999999.0e30"})
        top.literals.push_back(s);
    kinds.push_back(top);

    Kind hex{"hexadecimal", {}};
    for (int i = 0; i < 3000; ++i) {
        char text[64];
        uint64_t mantissa = random() >> (random() % 64);
        int exponent = -160 + int(random() % 300);
        if (random() % 2)
            std::snprintf(text, sizeof text, "0x%llx.%llxp%+d", (unsigned long long)(mantissa >> 20),
                          (unsigned long long)(mantissa & 0xFFFFF), exponent);
        else
            std::snprintf(text, sizeof text, "0X%llXP%d", (unsigned long long)mantissa, exponent);
        hex.literals.push_back(text);
    }
    kinds.push_back(hex);

    // The literal this was found with, and a few that read exactly.
    kinds.push_back(Kind{"written by hand", {"7.038531e-26", "0.1", "1.5", "1.", ".5", "1e10", "1.17549435e-38",
                                             "1.4e-45", "7e-46", "0.7e-45", "2.1019476964872256e-45"}});
    return kinds;
}

TEST(FloatLiterals, HoldTheNearestFloatAsTheModelAndTheJsonViewSay) {
    for (const Kind& kind : generated_literals()) {
        SCOPED_TRACE(kind.name);
        std::string program = "float a[" + std::to_string(kind.literals.size()) + "] = {";
        for (size_t i = 0; i < kind.literals.size(); ++i) program += (i ? ", " : "") + kind.literals[i];
        program += "};\n";
        sysy::ParseResult parsed = sysy::parse_text(program);
        ASSERT_TRUE(parsed.tree);
        Numbers numbers;
        parsed.tree->accept(numbers);
        // The array's size comes first.
        ASSERT_EQ(numbers.found.size(), kind.literals.size() + 1);
        numbers.found.erase(numbers.found.begin());
        sysy::SemanticModel model = sysy::analyze(parsed);

        const std::string fresh = testing_support::outline(*parsed.tree);
        std::vector<float> now;
        size_t changed_values = 0;
        for (size_t i = 0; i < kind.literals.size(); ++i) {
            const std::string& text = kind.literals[i];
            Number& n = *numbers.found[i];
            ASSERT_EQ(parsed.source->text_of(n.range), text);
            ASSERT_EQ(n.type, TYPE_FLOAT) << text;
            float nearest = std::strtof(text.c_str(), nullptr);
            ASSERT_EQ(bits_of(n.floatNum), bits_of(nearest)) << text;
            auto value = model.value_of(n);
            ASSERT_TRUE(value && value->is_float()) << text;
            EXPECT_EQ(bits_of(value->as_float()), bits_of(n.floatNum)) << text;
            char json[32];
            size_t length = tree_view::float_text(n.floatNum, json);
            json[length] = '\0';
            if (std::isfinite(n.floatNum)) {
                EXPECT_EQ(bits_of(std::strtof(json, nullptr)), bits_of(n.floatNum)) << text;
            }
            now.push_back(n.floatNum);
            // What the tree held before: rounded to double, then to float.
            float old = float(std::atof(text.c_str()));
            changed_values += bits_of(old) != bits_of(n.floatNum);
            n.floatNum = old;
        }
        const std::string before = testing_support::outline(*parsed.tree);
        for (size_t i = 0; i < now.size(); ++i) numbers.found[i]->floatNum = now[i];

        std::vector<std::string> after_lines = float_lines(fresh), before_lines = float_lines(before);
        ASSERT_EQ(after_lines.size(), kind.literals.size());
        ASSERT_EQ(before_lines.size(), kind.literals.size());
        size_t changed_lines = 0;
        for (size_t i = 0; i < after_lines.size(); ++i) {
            if (after_lines[i] == before_lines[i]) continue;
            if (++changed_lines <= 5)
                std::printf("    %s: outline%s -> %s\n", kind.literals[i].c_str(),
                            before_lines[i].substr(before_lines[i].find(':') + 1).c_str(),
                            after_lines[i].substr(after_lines[i].find(':') + 1).c_str());
        }
        std::printf("[ %-50s ] %zu literals, %zu values now one ulp nearer, %zu outline lines differ\n", kind.name,
                    kind.literals.size(), changed_values, changed_lines);
    }
}

}  // namespace
