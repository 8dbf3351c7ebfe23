/*
 * Derives element types and scalar counts from a dimension list, and spells types and signatures
 * as text. Both spellings share the two helpers below and differ in how they show strings and an
 * open first dimension, whose stored 0 is skipped.
 */
#include "sema_types.h"

namespace sysy {

namespace {

const char* base_name(BaseType base) {
    switch (base) {
    case BaseType::Int: return "int";
    case BaseType::Float: return "float";
    case BaseType::Void: return "void";
    case BaseType::String: return "char";
    }
    return "";
}

std::string dimensions(const std::vector<int32_t>& dims, size_t from) {
    std::string text;
    for (size_t i = from; i < dims.size(); ++i) text += "[" + std::to_string(dims[i]) + "]";
    return text;
}

}  // namespace

Type Type::element() const {
    // open_first stays false here, so int[][3] gives int[3]; a scalar gives itself.
    Type t;
    t.base = base;
    if (!dims.empty()) t.dims.assign(dims.begin() + 1, dims.end());
    return t;
}

uint64_t Type::scalar_count() const {
    uint64_t count = 1;
    for (int32_t d : dims) {
        // Must come before the division below, which a zero would break.
        if (d <= 0) return 0;
        // Saturated: past 64 bits it is as good as infinite.
        count = count > UINT64_MAX / uint64_t(d) ? UINT64_MAX : count * uint64_t(d);
    }
    return count;
}

std::string Type::spelling() const {
    if (base == BaseType::String) return "string";
    std::string text = base_name(base);
    if (open_first && !dims.empty()) return text + "[]" + dimensions(dims, 1);
    return text + dimensions(dims, 0);
}

std::string Type::c_spelling(bool is_const) const {
    std::string text = std::string(is_const ? "const " : "") + base_name(base);
    if (open_first && !dims.empty()) {
        if (dims.size() == 1) return text + " *";
        // The parentheses matter: without them int *[3] would read as an array of pointers.
        return text + " (*)" + dimensions(dims, 1);
    }
    return text + dimensions(dims, 0);
}

std::string Signature::c_spelling() const {
    std::string text = std::string(base_name(result)) + " (";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (i) text += ", ";
        // A string's own c_spelling would carry its byte count, as in char[4].
        text += parameters[i].is_string() ? "char *" : parameters[i].c_spelling();
    }
    if (variadic) text += parameters.empty() ? "..." : ", ...";
    // Yields "int (void)", while a variadic without parameters yields "int (...)".
    if (parameters.empty() && !variadic) text += "void";
    return text + ")";
}

}  // namespace sysy
