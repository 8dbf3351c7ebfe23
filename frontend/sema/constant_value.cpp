/*
 * Converts, prints and folds 32-bit constants. A value is a flag and a union, so each conversion
 * first looks at the flag. fold_binary settles And and Or by truth, then computes in float when
 * either side is a float and in int otherwise; both paths leave the comparisons to compare. Int
 * sums, differences, products and negations are done in uint32_t, where overflow is defined, and
 * wrap brings them back.
 */
#include "constant_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sysy {

int32_t ConstantValue::as_int() const {
    if (!float_) return i_;
    // Out of range the conversion has no value in C; the machine's answer
    // (x86's cvttss2si) is INT_MIN, which is what a compiled program gets.
    if (!(f_ > -2147483904.0f && f_ < 2147483648.0f)) return INT32_MIN;
    // -2147483904 is the next float below -2^31, so the strict test above still admits -2^31
    // itself. NaN fails both comparisons and has already returned INT32_MIN.
    return static_cast<int32_t>(f_);
}

uint32_t ConstantValue::bits() const {
    uint32_t b;
    if (float_) std::memcpy(&b, &f_, 4);
    else std::memcpy(&b, &i_, 4);
    return b;
}

// The bits don't say which type they hold, so the caller must keep it: 0x3f800000 is 1.0 as Float
// but 1065353216 as Int.
ConstantValue ConstantValue::from_bits(BaseType type, uint32_t bits) {
    ConstantValue v;
    v.float_ = type == BaseType::Float;
    if (v.float_) std::memcpy(&v.f_, &bits, 4);
    else std::memcpy(&v.i_, &bits, 4);
    return v;
}

std::string ConstantValue::text() const {
    if (!float_) return std::to_string(i_);
    char buffer[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, double(f_));
        // Nine significant digits tell any two floats apart, so the loop ends with an exact text;
        // 0.1f stops at one digit. NaN equals nothing, itself included, and needs its own way out.
        if (std::strtof(buffer, nullptr) == f_ || std::isnan(f_)) break;
    }
    return buffer;
}

// Comparing bits makes 0.0 and -0.0 different and a NaN equal to itself, unlike the Eq operator;
// int 1 and float 1.0 differ by the flag.
bool ConstantValue::operator==(const ConstantValue& o) const { return float_ == o.float_ && bits() == o.bits(); }

namespace {

int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

// A comparison of two ints or two floats: an int, 1 or 0.
template <class T> bool compare(ConstantOp op, T x, T y, ConstantValue& result) {
    switch (op) {
    case ConstantOp::Lt: result = ConstantValue::of_int(x < y); return true;
    case ConstantOp::Gt: result = ConstantValue::of_int(x > y); return true;
    case ConstantOp::Le: result = ConstantValue::of_int(x <= y); return true;
    case ConstantOp::Ge: result = ConstantValue::of_int(x >= y); return true;
    case ConstantOp::Eq: result = ConstantValue::of_int(x == y); return true;
    case ConstantOp::Ne: result = ConstantValue::of_int(x != y); return true;
    default: return false;
    }
}

}  // namespace

bool fold_binary(ConstantOp op, ConstantValue a, ConstantValue b, ConstantValue& result) {
    using V = ConstantValue;
    if (op == ConstantOp::And) {
        result = V::of_int(!a.is_zero() && !b.is_zero());
        return true;
    }
    if (op == ConstantOp::Or) {
        result = V::of_int(!a.is_zero() || !b.is_zero());
        return true;
    }
    if (a.is_float() || b.is_float()) {
        float x = a.as_float(), y = b.as_float();
        switch (op) {
        case ConstantOp::Add: result = V::of_float(x + y); return true;
        case ConstantOp::Sub: result = V::of_float(x - y); return true;
        case ConstantOp::Mul: result = V::of_float(x * y); return true;
        case ConstantOp::Div:
            if (y == 0.0f) return false;
            result = V::of_float(x / y);
            return true;
        case ConstantOp::Mod: return false;
        default: return compare(op, x, y, result);
        }
    }
    int32_t x = a.as_int(), y = b.as_int();
    uint32_t ux = uint32_t(x), uy = uint32_t(y);
    switch (op) {
    case ConstantOp::Add: result = V::of_int(wrap(ux + uy)); return true;
    case ConstantOp::Sub: result = V::of_int(wrap(ux - uy)); return true;
    case ConstantOp::Mul: result = V::of_int(wrap(ux * uy)); return true;
    case ConstantOp::Div:
        if (y == 0) return false;
        // INT_MIN / -1 overflows; it wraps to INT_MIN.
        result = V::of_int(y == -1 ? wrap(0u - ux) : x / y);
        return true;
    case ConstantOp::Mod:
        if (y == 0) return false;
        // INT_MIN % -1 is undefined in C++ and can trap, while the remainder by -1 is 0 for every
        // x.
        result = V::of_int(y == -1 ? 0 : x % y);
        return true;
    default: return compare(op, x, y, result);
    }
}

ConstantValue fold_unary(ConstantOp op, ConstantValue a) {
    switch (op) {
    case ConstantOp::Neg:
        return a.is_float() ? ConstantValue::of_float(-a.as_float()) : ConstantValue::of_int(wrap(0u - uint32_t(a.as_int())));
    case ConstantOp::Not: return ConstantValue::of_int(a.is_zero());
    default: return a;
    }
}

}  // namespace sysy
