// The code generator's own classes (not installed), in clang's CodeGen
// shape: ModuleBuilder holds what the whole module shares (types, globals,
// the runtime library's declarations, strings, names), FunctionBuilder
// lowers one function's body, one member per kind of node. Their parts:
// codegen_module.cpp, codegen_types.cpp, codegen_init.cpp,
// codegen_function.cpp, codegen_stmt.cpp, codegen_expr.cpp, debug_info.cpp.
#ifndef SYSY_CODEGEN_INTERNAL_H
#define SYSY_CODEGEN_INTERNAL_H

#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codegen.h"
#include "deep_stack.h"

namespace llvm {
class TargetLibraryInfoImpl;
}

namespace sysy::codegen {

class DebugInfo;

// Runs `work` here, or on a fresh stack when this one runs low: every walk
// that recurses once per tree level passes through it.
template <class Work> auto deep(Work&& work) -> decltype(work()) {
    if (!deep_stack::low()) return work();
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        ensure_stack([&] { work(); });
    } else {
        Result result{};
        ensure_stack([&] { result = work(); });
        return result;
    }
}

// A local value's name in the module: the name in the text, cut short.
// The names only help a reader; LLVM cuts longer ones itself, and its
// textual form can then print two values under one name.
inline std::string local_name(const std::string& name) { return name.substr(0, 64); }

class ModuleBuilder {
public:
    ModuleBuilder(const ParseResult& parsed, const SemanticModel& model, llvm::LLVMContext& context,
                  const ModuleOptions& options);
    ~ModuleBuilder();
    std::unique_ptr<llvm::Module> run();

    const SemanticModel& model;
    const SourceFile& source;
    llvm::LLVMContext& context;
    llvm::Module& module() { return *module_; }
    const ModuleOptions& options;
    DebugInfo* debug() { return debug_.get(); }

    llvm::Type* i1;
    llvm::Type* i8;
    llvm::Type* i32;
    llvm::Type* i64;
    llvm::Type* f32;
    llvm::Type* f64;
    llvm::Type* void_type;
    llvm::PointerType* ptr;

    // ---- Types (codegen_types.cpp) ----
    llvm::Type* scalar_type(BaseType base);
    // An object's type in memory: i32, float, [2 x [3 x i32]]; an array
    // parameter is a pointer.
    llvm::Type* object_type(const Type& type);
    // What one step of the first subscript moves over: for int[2][3] and
    // int[][3], [3 x i32]; for int[], i32.
    llvm::Type* row_type(const Type& type);
    // A parameter as passed: a scalar by value, an array as a pointer.
    llvm::Type* parameter_type(const Type& type);
    llvm::FunctionType* function_type(const Signature& signature);
    // Bytes of an object of `type` (int and float are four everywhere).
    static uint64_t byte_size(const Type& type) { return type.scalar_count() * 4; }

    // ---- Values ----
    llvm::Constant* constant(ConstantValue value);
    // The storage of a symbol: a global, an alloca, a parameter's pointer;
    // a constant array's global is made when first asked for.
    llvm::Value* storage(const Symbol& symbol);
    void set_storage(const Symbol& symbol, llvm::Value* value) { storage_[symbol.id] = value; }
    // A function of the program or of the runtime library (declared when
    // first called).
    llvm::Function* function(const Symbol& symbol);
    // _sysy_starttime or _sysy_stoptime, which take the line.
    llvm::Function* timing_function(RuntimeFunction which);
    // A string literal's bytes and closing zero, one private constant each.
    llvm::Constant* string_literal(const std::string& bytes);
    // A constant array's storage: an internal constant global named
    // `prefix` + its name (`main.a` for a local one).
    llvm::GlobalVariable* constant_array(const Symbol& symbol, const std::string& prefix);

    // ---- Constant initialisers (codegen_init.cpp) ----
    // The initial values of an object of `type` as one constant: zeros as
    // zeroinitializer, long runs of zeros as zeroinitializer pieces of a
    // packed struct (the type then differs from object_type, but its size
    // and layout do not), so that the constant grows with the non-zero
    // elements, not with the array.
    llvm::Constant* initializer(const InitialValues& values, const Type& type);

    // The name a symbol has in the module: its own, or `sysy.NAME` for one
    // that a C library function, a compiler helper or the runtime library
    // has (LLVM turns memset and friends into calls to the C library's,
    // which must not find the program's own).
    std::string symbol_name(const Symbol& symbol) const;

    // The line of a byte offset of the file as written.
    uint32_t line_of(uint32_t offset) const { return source.position(offset).line; }

private:
    void declare_functions();
    void define_globals();
    void global_definition(const TreeNode& def, bool constant);
    llvm::Constant* build_initializer(const Type& type, size_t level, uint64_t first,
                                      const InitialValues::Element* begin, const InitialValues::Element* end);
    llvm::Constant* build_row(llvm::Type* element, uint64_t count, uint64_t first,
                              const InitialValues::Element* begin, const InitialValues::Element* end,
                              bool scalars, const Type& type, size_t level);

    const ParseResult& parsed_;
    std::unique_ptr<llvm::Module> module_;
    std::unique_ptr<DebugInfo> debug_;
    std::vector<llvm::Value*> storage_;  // by symbol id
    std::vector<llvm::Function*> functions_;  // by symbol id, null until declared
    std::map<std::string, llvm::Constant*> strings_;
    std::unique_ptr<llvm::TargetLibraryInfoImpl> library_;  // the C library's names
};

class FunctionBuilder {
public:
    FunctionBuilder(ModuleBuilder& module, const FuncDef& def, const Symbol& symbol);
    void run();

private:
    ModuleBuilder& m_;
    const FuncDef& def_;
    const Symbol& symbol_;
    llvm::Function* fn_;
    llvm::IRBuilder<> b_;
    // Allocas go before this placeholder at the top of the entry block.
    llvm::Instruction* alloca_point_ = nullptr;
    struct Loop {
        llvm::BasicBlock* continue_to;
        llvm::BasicBlock* break_to;
    };
    std::vector<Loop> loops_;

    // ---- Function (codegen_function.cpp) ----
    llvm::AllocaInst* new_slot(llvm::Type* type, const std::string& name);
    void parameters();
    void finish();
    // Code after a return, break or continue has no block: it is not
    // reachable (SysY has no labels), and is not lowered.
    bool reachable() const { return b_.GetInsertBlock() != nullptr; }
    // A block joins the function when it is entered, so that the blocks
    // lie in the order their code was written.
    llvm::BasicBlock* new_block(const char* name) { return llvm::BasicBlock::Create(m_.context, name); }
    void enter(llvm::BasicBlock* block) {
        if (!block->getParent()) block->insertInto(fn_);
        b_.SetInsertPoint(block);
    }
    void jump_and_leave(llvm::BasicBlock* to);
    void locate(const TreeNode& node);

    // ---- Statements (codegen_stmt.cpp) ----
    void block(const Block& block);
    void block_item(const BlockItem& item);
    void statement(const Stmt& stmt);
    void assign(const AssignStmt& s);
    void select(const SelectStmt& s);
    void iteration(const IterationStmt& s);
    void ret(const ReturnStmt& s);
    void local_var(const VarDef& def);
    void local_const(const ConstDef& def);

    // ---- Expressions (codegen_expr.cpp) ----
    // The value of an expression (through wrappers and parentheses),
    // converted as the model says; an array named or partly subscripted
    // gives its address.
    llvm::Value* rvalue(const TreeNode& node);
    llvm::Value* rvalue_of_resolved(const TreeNode& real);
    // The value the model folds a resolved expression to, converted as the
    // model says it is.
    std::optional<ConstantValue> folded(const TreeNode& real) const;
    llvm::Value* convert(llvm::Value* value, const TreeNode& real);
    // The address an LVal names: an element, or a row for a partial
    // subscript (as C passes it).
    llvm::Value* address(const LVal& v);
    llvm::Value* index(const TreeNode& exp);
    llvm::Value* load(const LVal& v);
    llvm::Value* call(const UnaryExp& e);
    llvm::Value* unary(const UnaryExp& e);
    llvm::Value* arithmetic(const TreeNode& node, const TreeNode& left, const TreeNode& right, int op);
    llvm::Value* compare(const TreeNode& left, const TreeNode& right, relop op);
    llvm::Value* logical_value(const TreeNode& node, bool is_and, const TreeNode& left, const TreeNode& right);
    // An expression's truth as an i1 (C's `!= 0`; a float's `une 0.0`).
    llvm::Value* truth(const TreeNode& node);
    llvm::Value* truth_of_value(llvm::Value* value);
    // Branches on a condition, && and || short-circuiting into blocks.
    void branch(const TreeNode& node, llvm::BasicBlock* if_true, llvm::BasicBlock* if_false);
    // The element `flat` of an array at `base` (row-major over all its
    // dimensions).
    llvm::Value* element_address(llvm::Value* base, const Type& type, uint64_t flat);
};

}  // namespace sysy::codegen

#endif
