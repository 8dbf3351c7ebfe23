// A constant's value, and arithmetic on values as C computes it: int is 32
// bits and wraps, / and % truncate toward zero; float is IEEE single
// precision and float arithmetic stays in float; a float becomes an int by
// truncating toward zero.
#ifndef SYSY_CONSTANT_VALUE_H
#define SYSY_CONSTANT_VALUE_H

#include <cstdint>
#include <string>

#include "sema_types.h"

namespace sysy {

class ConstantValue {
public:
    ConstantValue() = default;
    static ConstantValue of_int(int32_t value) {
        ConstantValue v;
        v.float_ = false;
        v.i_ = value;
        return v;
    }
    static ConstantValue of_float(float value) {
        ConstantValue v;
        v.float_ = true;
        v.f_ = value;
        return v;
    }

    bool is_float() const { return float_; }
    BaseType type() const { return float_ ? BaseType::Float : BaseType::Int; }
    // The value as an int (a float truncated toward zero) and as a float.
    int32_t as_int() const;
    float as_float() const { return float_ ? f_ : float(i_); }
    // The value converted to `to` (int or float).
    ConstantValue converted(BaseType to) const { return to == BaseType::Float ? of_float(as_float()) : of_int(as_int()); }
    bool is_zero() const { return float_ ? f_ == 0.0f : i_ == 0; }
    // The raw 32 bits, and back (for compact storage).
    uint32_t bits() const;
    static ConstantValue from_bits(BaseType type, uint32_t bits);

    // "3", "-1", "1.5", "0x1.99999ap+0" is not used: floats print with the
    // fewest digits that read back to the same float ("0.1", "1e+10").
    std::string text() const;

    bool operator==(const ConstantValue& o) const;

private:
    bool float_ = false;
    union {
        int32_t i_ = 0;
        float f_;
    };
};

enum class ConstantOp : uint8_t { Add, Sub, Mul, Div, Mod, Lt, Gt, Le, Ge, Eq, Ne, And, Or, Neg, Not, Pos };

// `a op b` for the two-operand operators, after the usual arithmetic
// conversions. False, leaving `result` alone, for a division or remainder
// by zero (and % on a float, which has no value).
bool fold_binary(ConstantOp op, ConstantValue a, ConstantValue b, ConstantValue& result);
// `op a` for -, + and !.
ConstantValue fold_unary(ConstantOp op, ConstantValue a);

}  // namespace sysy

#endif
