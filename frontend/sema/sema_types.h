// The types of SysY: int, float and void, arrays of int and float with their
// dimensions (an array parameter's first one open), the string literal that
// only putf takes, and functions.
#ifndef SYSY_SEMA_TYPES_H
#define SYSY_SEMA_TYPES_H

#include <cstdint>
#include <string>
#include <vector>

namespace sysy {

enum class BaseType : uint8_t { Int, Float, Void, String };

struct Type {
    BaseType base = BaseType::Int;
    // An array parameter `int a[][3]`, or a partial subscript of one: the
    // first dimension is not known (dims[0] is 0).
    bool open_first = false;
    // The dimensions, outermost first; empty for a scalar. A string
    // literal's one dimension counts its bytes with the closing zero.
    std::vector<int32_t> dims;

    bool is_array() const { return !dims.empty() && base != BaseType::String; }
    // int or float, not an array.
    bool is_arithmetic() const { return dims.empty() && (base == BaseType::Int || base == BaseType::Float); }
    bool is_void() const { return base == BaseType::Void && dims.empty(); }
    bool is_string() const { return base == BaseType::String; }
    // The elements: one dimension less.
    Type element() const;
    // How many scalars it holds (1 for a scalar; 0 when a dimension is open).
    uint64_t scalar_count() const;

    // As the JSON and the page spell it: "int", "float", "void", "int[2][3]",
    // "int[][3]", "string".
    std::string spelling() const;
    // As clang spells it in a message: "int[2][3]"; an array parameter as
    // the pointer it is in C, "int *" and "int (*)[3]"; a string "char[N]".
    std::string c_spelling(bool is_const = false) const;

    bool operator==(const Type& other) const {
        return base == other.base && open_first == other.open_first && dims == other.dims;
    }
    bool operator!=(const Type& other) const { return !(*this == other); }

    static Type scalar(BaseType base) {
        Type t;
        t.base = base;
        return t;
    }
};

// A function's signature: its result, its parameters and their names, and
// whether further arguments may follow (putf).
struct Signature {
    BaseType result = BaseType::Void;
    std::vector<Type> parameters;
    std::vector<std::string> parameter_names;
    bool variadic = false;

    // "int (int, int *)", as clang spells a function's type.
    std::string c_spelling() const;
};

}  // namespace sysy

#endif
