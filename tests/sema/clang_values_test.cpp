// Constant values against clang: seeded random programs of int and float
// constants (scalars and arrays, with and without inner braces, built on
// one another) and of global variables, written once as SysY and once as C.
// The C program prints every value (a float by its bits) and is compiled
// and run by clang; the model's values must be the same, every one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend.h"
#include "semantic_model.h"
#include "test_support.h"

namespace {

using sysy::BaseType;
using sysy::ConstantOp;
using sysy::ConstantValue;

// Checks the model's constant values and initialiser lists against a compiled C program. A
// Generator draws declarations from its seed and writes each one twice, as SysY and as C, folding
// its value on the way so that it knows what it may draw next. Constants are kept as they are
// declared, and later expressions refer back to them. The test analyses the SysY text, has clang
// build and run the C text, and compares the model's initial values with the printed lines one by
// one, so both must follow the order of printed().
struct Piece {
    // The two texts differ only at float literals, where C needs the suffix f: a bare 0.1 is a
    // double there.
    std::string sysy, c;
    ConstantValue value;
};

// dims is empty for a scalar. values holds the elements row by row, a single one for a scalar, so
// its size is also the number of lines the C program prints for the name.
struct Name {
    std::string name;
    BaseType type;
    std::vector<int32_t> dims;
    std::vector<ConstantValue> values;
};

// A seed gives the same pair of programs on every platform, since the standard fixes mt19937's
// sequence and pick draws from it without a library distribution.
class Generator {
public:
    explicit Generator(uint32_t seed) : random_(seed) {}

    // One program: `count` constants and a few globals.
    void program(int count) {
        for (int i = 0; i < count; ++i) {
            if (pick(4) == 0) array(i);
            else scalar(i);
        }
        // Globals are drawn last yet stand before main in both texts, which works because they
        // refer to no constant.
        for (int i = 0; i < 4; ++i) global(i);
    }

    std::string sysy_text() const { return sysy_globals_ + "int main() {\n" + sysy_ + "  return 0;\n}\n"; }
    // pf prints the float's bytes, so no rounding to decimal can hide a difference in the last
    // bit. The constants stand inside main because a local initialiser may name other constants,
    // which standard C does not allow for a global's.
    std::string c_text() const {
        return "#include <stdio.h>\n#include <string.h>\n"
               "static void pi(int v) { printf(\"%d\\n\", v); }\n"
               "static void pf(float v) { unsigned b; memcpy(&b, &v, 4); printf(\"%08x\\n\", b); }\n" +
               c_globals_ + "int main(void) {\n" + c_ + c_print_ + "  return 0;\n}\n";
    }
    // The names in the order the C program prints them.
    const std::vector<Name>& printed() const { return printed_; }

private:
    std::mt19937 random_;
    std::vector<Name> names_;
    std::vector<Name> printed_;
    std::string sysy_, c_, c_print_, sysy_globals_, c_globals_;

    int pick(int n) { return int(random_() % uint32_t(n)); }

    Piece literal(bool allow_float) {
        if (allow_float && pick(3) == 0) {
            static const char* floats[] = {"0.5", "1.5", "0.1", "2.25", "3e2", ".75", "1e-3", "7.", "123.456",
                                           "0.3", "1e10", "6.02e5", "2.5e-2"};
            std::string text = floats[pick(int(std::size(floats)))];
            return {text, text + "f", ConstantValue::of_float(std::strtof(text.c_str(), nullptr))};
        }
        int kind = pick(10);
        // Six kinds in ten give a number below 100, two one below 100000, one the largest int, so
        // that sums and products wrap, and one a number for the hexadecimal or octal spelling.
        // Negative values come from the operators alone.
        int32_t v = kind < 6 ? pick(100) : kind < 8 ? pick(100000) : kind < 9 ? 2147483647 : pick(65536);
        std::string text = std::to_string(v);
        if (kind == 9) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, pick(2) ? "0x%x" : "0%o", unsigned(v));
            text = buffer;
        }
        return {text, text, ConstantValue::of_int(v)};
    }

    // A constant named earlier, or one of its elements.
    bool reference(Piece& out) {
        if (names_.empty()) return false;
        const Name& n = names_[size_t(pick(int(names_.size())))];
        std::string index;
        uint64_t flat = 0;
        // Row by row, as C lays out arrays: with dims {2, 3}, the element [1][2] gives 0 * 2 + 1 =
        // 1 and then 1 * 3 + 2 = 5. A scalar has no dims and stays at 0.
        for (int32_t d : n.dims) {
            int32_t i = pick(d);
            index += "[" + std::to_string(i) + "]";
            flat = flat * uint64_t(d) + uint64_t(i);
        }
        out = {n.name + index, n.name + index, n.values[flat]};
        return true;
    }

    static bool hazard(ConstantOp op, ConstantValue a, ConstantValue b) {
        bool floats = a.is_float() || b.is_float();
        if ((op == ConstantOp::Div || op == ConstantOp::Mod) && (floats ? b.as_float() == 0.0f : b.as_int() == 0))
            return true;
        if (op == ConstantOp::Mod && floats) return true;
        // The quotient would be 2147483648, one above the largest int. The remainder is barred
        // with it, as C defines it through the same division.
        if (!floats && (op == ConstantOp::Div || op == ConstantOp::Mod) && a.as_int() == INT32_MIN && b.as_int() == -1)
            return true;
        return false;
    }

    static bool finite(ConstantValue v) { return !v.is_float() || std::isfinite(v.as_float()); }

    // Of eight shapes one is a leaf, one a unary operator, one a pair of parentheses and five a
    // binary operator. Each level passes depth - 1 down and depth 0 gives a leaf, so the recursion
    // ends. A rejected operation drops both operands and draws a new shape.
    Piece expression(int depth, bool allow_float, bool references) {
        for (;;) {
            int shape = depth <= 0 ? 0 : pick(8);
            if (shape == 0) {
                Piece r;
                if (references && pick(3) == 0 && reference(r) && (allow_float || !r.value.is_float())) return r;
                return literal(allow_float);
            }
            if (shape == 1) {
                Piece inner = expression(depth - 1, allow_float, references);
                static const ConstantOp ops[] = {ConstantOp::Neg, ConstantOp::Pos, ConstantOp::Not};
                static const char* spelled[] = {"-", "+", "!"};
                int k = pick(3);
                ConstantValue v = sysy::fold_unary(ops[k], inner.value);
                // The parentheses keep signs apart: a minus of a minus is written -(-(3)), since
                // --3 would be a decrement in C.
                return {std::string(spelled[k]) + "(" + inner.sysy + ")", std::string(spelled[k]) + "(" + inner.c + ")", v};
            }
            if (shape == 2) {
                Piece inner = expression(depth - 1, allow_float, references);
                return {"(" + inner.sysy + ")", "(" + inner.c + ")", inner.value};
            }
            Piece l = expression(depth - 1, allow_float, references);
            Piece r = expression(depth - 1, allow_float, references);
            static const ConstantOp ops[] = {ConstantOp::Add, ConstantOp::Sub, ConstantOp::Mul, ConstantOp::Div,
                                             ConstantOp::Mod};
            static const char* spelled[] = {"+", "-", "*", "/", "%"};
            int k = pick(5);
            if (hazard(ops[k], l.value, r.value)) continue;
            ConstantValue v;
            // Finite operands can still leave float's range: 1e10 multiplied up to its fourth
            // power is 1e40, above the largest float.
            if (!sysy::fold_binary(ops[k], l.value, r.value, v) || !finite(v)) continue;
            // Both sides are parenthesised as C would group them anyway; the
            // text keeps the tree the generator built.
            return {"(" + l.sysy + ") " + spelled[k] + " (" + r.sysy + ")",
                    "(" + l.c + ") " + spelled[k] + " (" + r.c + ")", v};
        }
    }

    // A value for an element of type `to`: an expression that converts
    // without leaving int's range.
    Piece element(BaseType to, bool references) {
        for (;;) {
            Piece p = expression(pick(4), true, references);
            if (to == BaseType::Int && p.value.is_float()) {
                float f = p.value.as_float();
                // C leaves the conversion of a float outside int's range undefined. The bounds lie
                // a little inside the limits, and the negated test would turn away a NaN too.
                if (!(f > -2147483000.0f && f < 2147483000.0f)) continue;
            }
            // Only the value is converted. The texts keep the expression as it is, so the
            // declaration itself has to convert it, in the model as in clang.
            p.value = p.value.converted(to);
            return p;
        }
    }

    static const char* type_name(BaseType t) { return t == BaseType::Int ? "int" : "float"; }

    void scalar(int i) {
        BaseType t = pick(2) ? BaseType::Int : BaseType::Float;
        Name n{"c" + std::to_string(i), t, {}, {}};
        Piece p = element(t, true);
        n.values = {p.value};
        sysy_ += "  const " + std::string(type_name(t)) + " " + n.name + " = " + p.sysy + ";\n";
        c_ += "  const " + std::string(type_name(t)) + " " + n.name + " = " + p.c + ";\n";
        add(n);
    }

    // An initialiser list for dims[level..] at `pos`, braces where they may
    // stand (where a sub-array starts) or left out.
    void fill(const std::vector<int32_t>& dims, size_t level, BaseType t, uint64_t base, uint64_t size,
              std::vector<ConstantValue>& values, std::string& s, std::string& c, bool references) {
        s += "{";
        c += "{";
        uint64_t pos = 0;
        uint64_t stop = pick(4) == 0 ? uint64_t(pick(int(size) + 1)) : size;
        bool first = true;
        while (pos < stop) {
            if (!first) {
                s += ", ";
                c += ", ";
            }
            first = false;
            // The sub-arrays that start here.
            std::vector<std::pair<size_t, uint64_t>> subs;
            // With dims {2, 3, 4} at level 0, position 12 starts a sub-array of 12 elements and
            // position 4 one of 4, while position 5 starts none and can only take a plain element.
            for (size_t k = level + 1; k < dims.size(); ++k) {
                uint64_t sub = 1;
                for (size_t j = k; j < dims.size(); ++j) sub *= uint64_t(dims[j]);
                if (pos % sub == 0) {
                    subs.push_back({k, sub});
                    break;  // the largest one: what a brace here means
                }
            }
            if (!subs.empty() && pick(2) == 0) {
                auto [k, sub] = subs.front();
                // The inner list may stop short, yet pos moves on by the whole sub-array, as after
                // a closing brace in C. That can take pos past stop but not past size, since sub
                // divides both pos and size.
                fill(dims, k, t, base + pos, sub, values, s, c, references);
                pos += sub;
            } else {
                Piece p = element(t, references);
                values[base + pos] = p.value;
                s += p.sysy;
                c += p.c;
                ++pos;
            }
        }
        s += "}";
        c += "}";
    }

    // Leaves out const and the semicolon, which the callers add. One to three dimensions of 1 to 4
    // give at most 64 elements, all zero until fill stores into them.
    Name array_of(const std::string& name, BaseType t, std::string& s, std::string& c, bool references) {
        Name n{name, t, {}, {}};
        int rank = 1 + pick(3);
        for (int d = 0; d < rank; ++d) n.dims.push_back(1 + pick(4));
        uint64_t count = 1;
        for (int32_t d : n.dims) count *= uint64_t(d);
        n.values.assign(count, ConstantValue::of_int(0).converted(t));
        std::string dims;
        for (int32_t d : n.dims) dims += "[" + std::to_string(d) + "]";
        s = std::string(type_name(t)) + " " + name + dims + " = ";
        c = s;
        fill(n.dims, 0, t, 0, count, n.values, s, c, references);
        return n;
    }

    void array(int i) {
        std::string s, c;
        Name n = array_of("a" + std::to_string(i), pick(2) ? BaseType::Int : BaseType::Float, s, c, true);
        sysy_ += "  const " + s + ";\n";
        c_ += "  const " + c + ";\n";
        add(n);
    }

    // A global variable: literals only, as C's constant expressions need.
    void global(int i) {
        BaseType t = pick(2) ? BaseType::Int : BaseType::Float;
        std::string s, c;
        Name n;
        if (pick(2)) {
            n = array_of("g" + std::to_string(i), t, s, c, false);
        } else {
            n = Name{"g" + std::to_string(i), t, {}, {}};
            Piece p = element(t, false);
            n.values = {p.value};
            s = std::string(type_name(t)) + " " + n.name + " = " + p.sysy;
            c = std::string(type_name(t)) + " " + n.name + " = " + p.c;
        }
        sysy_globals_ += s + ";\n";
        c_globals_ += c + ";\n";
        print(n);
    }

    void add(const Name& n) {
        names_.push_back(n);
        print(n);
    }

    void print(const Name& n) {
        printed_.push_back(n);
        // Through a pointer to its elements an array of any rank is read by one loop, in the row
        // order of n.values. A scalar's address serves as an array of one.
        std::string cast = n.dims.empty() ? "&" + n.name : "(const " + std::string(type_name(n.type)) + "*)" + n.name;
        c_print_ += "  for (int i = 0; i < " + std::to_string(n.values.size()) + "; ++i) " +
                    (n.type == BaseType::Int ? "pi" : "pf") + "((" + cast + ")[i]);\n";
    }
};

// Must spell values as pi and pf do in the C text. By its bits 1.0 is 3f800000, and -0.0 is
// 80000000, which tells it from 0.0.
std::string printed_value(ConstantValue v) {
    if (!v.is_float()) return std::to_string(v.as_int());
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08x", v.bits());
    return buffer;
}

// Returns the command's standard output, empty also when no pipe can be opened. The exit status is
// not passed on, so callers judge by the text.
std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(ConstantValues, AreClangsOverGeneratedPrograms) {
    const std::string clang = SYSY_CLANG;
    if (clang.empty()) GTEST_SKIP() << "clang is not installed";
    size_t compared = 0, programs = 0;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        Generator g(seed);
        g.program(40);
        std::string sysy_text = g.sysy_text();
        // SYSY_KEEP_GENERATED=DIR keeps a copy of each pair for a look.
        if (const char* keep = std::getenv("SYSY_KEEP_GENERATED")) {
            std::ofstream(std::string(keep) + "/values_" + std::to_string(seed) + ".sy") << sysy_text;
            std::ofstream(std::string(keep) + "/values_" + std::to_string(seed) + ".c") << g.c_text();
        }
        sysy::ParseResult parsed = sysy::parse_text(sysy_text);
        ASSERT_TRUE(parsed.tree) << "seed " << seed << ":\n" << sysy_text;
        sysy::SemanticModel model = sysy::analyze(parsed);
        // The programs wrap on purpose: the overflow's warning is the one
        // message they may give.
        for (const auto& d : model.diagnostics())
            if (d.kind != sysy::DiagnosticKind::constant_overflow)
                ADD_FAILURE() << "seed " << seed << ": " << parsed.source->position(d.range.begin).line << ": " << d.message;
        // The model's values, in the order the C program prints them.
        std::vector<std::string> ours;
        for (const Name& n : g.printed()) {
            const sysy::Symbol* s = nullptr;
            for (const auto& symbol : model.symbols())
                if (symbol.name == n.name) s = &symbol;
            ASSERT_TRUE(s && s->has_initial) << n.name;
            // dense() has to give the zeros of elements left out as well, or every value after
            // them would meet the wrong line.
            for (const ConstantValue& v : s->initial_values.dense()) ours.push_back(printed_value(v));
        }
        std::string c_path = testing_support::temp_file(g.c_text(), ".c");
        std::string sysy_path = testing_support::temp_file(sysy_text, ".sy");
        SCOPED_TRACE("the programs: " + sysy_path + " and " + c_path);
        std::string binary = c_path + ".out";
        // -fwrapv makes signed overflow wrap, -ffp-contract=off keeps a product and a sum from
        // being fused and rounded only once, and -w silences warnings, so that text left over
        // means the build failed.
        std::string compile = run(clang + " -O0 -fwrapv -ffp-contract=off -w -o " + binary + " " + c_path + " 2>&1");
        ASSERT_EQ(compile, "") << "seed " << seed;
        std::istringstream theirs(run(binary));
        std::remove(binary.c_str());
        std::string line;
        size_t i = 0;
        for (; std::getline(theirs, line); ++i) {
            // Stops before ours[i] is read past its end, should the C program print more.
            ASSERT_LT(i, ours.size()) << "seed " << seed;
            EXPECT_EQ(ours[i], line) << "seed " << seed << ", value " << i;
        }
        // Catches too few lines, as when the binary did not run or stopped early.
        EXPECT_EQ(i, ours.size()) << "seed " << seed;
        compared += i;
        ++programs;
    }
    RecordProperty("values", int(compared));
    std::printf("compared %zu values of %zu programs with clang's\n", compared, programs);
}

}  // namespace
