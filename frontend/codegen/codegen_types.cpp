// SysY's types as LLVM's: int is i32 and float is IEEE single everywhere;
// arrays nest as C's; an array parameter is a pointer to its rows.
#include "codegen_internal.h"

#include <llvm/IR/DerivedTypes.h>

namespace sysy::codegen {

llvm::Type* ModuleBuilder::scalar_type(BaseType base) {
    switch (base) {
    case BaseType::Int: return i32;
    case BaseType::Float: return f32;
    case BaseType::Void: return void_type;
    case BaseType::String: return ptr;
    }
    return i32;
}

// Wraps from the last dimension to the first, so the first ends outermost: dims {2, 3} of int give
// [2 x [3 x i32]]. An open first dimension has no length to wrap, hence the pointer before the
// loop.
llvm::Type* ModuleBuilder::object_type(const Type& type) {
    if (type.is_string() || type.open_first) return ptr;
    llvm::Type* t = scalar_type(type.base);
    for (size_t k = type.dims.size(); k-- > 0;) t = llvm::ArrayType::get(t, uint64_t(type.dims[k]));
    return t;
}

// Stops before dims[0], leaving what one step of the first index spans: {2, 3} gives [3 x i32],
// and a single dimension gives the bare scalar.
llvm::Type* ModuleBuilder::row_type(const Type& type) {
    llvm::Type* t = scalar_type(type.base);
    for (size_t k = type.dims.size(); k-- > 1;) t = llvm::ArrayType::get(t, uint64_t(type.dims[k]));
    return t;
}

llvm::Type* ModuleBuilder::parameter_type(const Type& type) {
    if (type.is_array() || type.is_string()) return ptr;
    return scalar_type(type.base);
}

llvm::FunctionType* ModuleBuilder::function_type(const Signature& signature) {
    std::vector<llvm::Type*> parameters;
    parameters.reserve(signature.parameters.size());
    for (const Type& p : signature.parameters) parameters.push_back(parameter_type(p));
    return llvm::FunctionType::get(scalar_type(signature.result), parameters, signature.variadic);
}

// Going through uint32_t keeps a negative int within 32 bits: -1 is passed as 0xFFFFFFFF, not as
// 64 set bits. Float to double is exact, so f32 gets its value back.
llvm::Constant* ModuleBuilder::constant(ConstantValue value) {
    if (value.is_float()) return llvm::ConstantFP::get(f32, double(value.as_float()));
    return llvm::ConstantInt::get(i32, uint64_t(uint32_t(value.as_int())));
}

}  // namespace sysy::codegen
