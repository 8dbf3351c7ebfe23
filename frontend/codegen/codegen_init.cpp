// Constant initialisers of globals and constant arrays, apart from code:
// built from the model's sparse initial values, so that a constant grows
// with the non-zero elements written, not with the array. Zeros are
// zeroinitializer; a long run of them inside an array is a zeroinitializer
// piece of a packed struct, as clang lays out `int a[1000] = {1};`.
#include "codegen_internal.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/DerivedTypes.h>

namespace sysy::codegen {

namespace {

// A run of zero elements at least this long becomes a piece of its own.
constexpr uint64_t zero_run = 16;

uint64_t stride_of(const Type& type, size_t level) {
    uint64_t stride = 1;
    for (size_t k = level + 1; k < type.dims.size(); ++k) stride *= uint64_t(type.dims[k]);
    return stride;
}

}  // namespace

llvm::Constant* ModuleBuilder::initializer(const InitialValues& values, const Type& type) {
    const std::vector<InitialValues::Element>& nonzero = values.nonzero();
    if (!type.is_array()) {
        ConstantValue v = nonzero.empty() ? ConstantValue::of_int(0) : nonzero.front().value;
        return constant(v.converted(type.base));
    }
    return build_initializer(type, 0, 0, nonzero.data(), nonzero.data() + nonzero.size());
}

llvm::Constant* ModuleBuilder::build_initializer(const Type& type, size_t level, uint64_t first,
                                                 const InitialValues::Element* begin,
                                                 const InitialValues::Element* end) {
    Type rest;
    rest.base = type.base;
    rest.dims.assign(type.dims.begin() + long(level), type.dims.end());
    if (begin == end) return llvm::ConstantAggregateZero::get(object_type(rest));
    bool scalars = level + 1 == type.dims.size();
    llvm::Type* element = scalars ? scalar_type(type.base) : row_type(rest);
    return build_row(element, uint64_t(type.dims[level]), first, begin, end, scalars, type, level);
}

llvm::Constant* ModuleBuilder::build_row(llvm::Type* element, uint64_t count, uint64_t first,
                                         const InitialValues::Element* begin, const InitialValues::Element* end,
                                         bool scalars, const Type& type, size_t level) {
    const uint64_t stride = stride_of(type, level);
    std::vector<llvm::Constant*> pieces;
    // The elements gathered since the last piece: the bits of scalars, or
    // the constants of rows.
    std::vector<uint32_t> bits;
    std::vector<llvm::Constant*> rows;
    auto flush = [&] {
        if (scalars && !bits.empty()) {
            pieces.push_back(type.base == BaseType::Float ? llvm::ConstantDataArray::getFP(f32, bits)
                                                          : llvm::ConstantDataArray::get(context, bits));
            bits.clear();
        } else if (!scalars && !rows.empty()) {
            bool uniform = true;
            for (llvm::Constant* r : rows) uniform &= r->getType() == element;
            pieces.push_back(uniform ? llvm::ConstantArray::get(llvm::ArrayType::get(element, rows.size()), rows)
                                     : llvm::ConstantStruct::getAnon(context, rows, true));
            rows.clear();
        }
    };
    auto zeros = [&](uint64_t n) {
        if (n == 0) return;
        if (n >= zero_run) {
            flush();
            pieces.push_back(llvm::ConstantAggregateZero::get(llvm::ArrayType::get(element, n)));
        } else if (scalars) {
            bits.insert(bits.end(), size_t(n), 0u);
        } else {
            rows.insert(rows.end(), size_t(n), llvm::Constant::getNullValue(element));
        }
    };
    uint64_t next = 0;  // the first element not yet placed
    while (begin != end) {
        uint64_t child = (begin->index - first) / stride;
        zeros(child - next);
        const InitialValues::Element* child_end = begin;
        uint64_t limit = first + (child + 1) * stride;
        while (child_end != end && child_end->index < limit) ++child_end;
        if (scalars) bits.push_back(begin->value.converted(type.base).bits());
        else rows.push_back(build_initializer(type, level + 1, first + child * stride, begin, child_end));
        next = child + 1;
        begin = child_end;
    }
    zeros(count - next);
    flush();
    // One piece covers the whole row (an array, or a struct of the same size).
    if (pieces.size() == 1) return pieces.front();
    return llvm::ConstantStruct::getAnon(context, pieces, true);
}

}  // namespace sysy::codegen
