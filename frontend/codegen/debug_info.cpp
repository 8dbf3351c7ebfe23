// DWARF line tables and variables with the positions of the file as written.
#include "debug_info.h"

#include <llvm/BinaryFormat/Dwarf.h>
#include <llvm/IR/DebugInfoMetadata.h>
#include <llvm/Support/FileSystem.h>
#include <llvm/Support/Path.h>
#include <llvm/TargetParser/Triple.h>

namespace sysy::codegen {

DebugInfo::DebugInfo(ModuleBuilder& module, llvm::Module& llvm_module) : m_(module), di_(llvm_module) {
    // The name as given, and the directory it is relative to, as clang
    // records them.
    const std::string& name = m_.source.name();
    llvm::SmallString<256> directory;
    // An absolute name is split, so "/tmp/a.sy" becomes "a.sy" in "/tmp"; a relative one is kept
    // whole beside the working directory.
    if (llvm::sys::path::is_absolute(name)) {
        directory = llvm::sys::path::parent_path(name);
        file_ = di_.createFile(llvm::sys::path::filename(name), directory);
    } else {
        // current_path returns an error code, true on failure; "." then stands in for the
        // directory.
        if (llvm::sys::fs::current_path(directory)) directory = ".";
        file_ = di_.createFile(name, directory);
    }
    // A pointer's size is the target's: 64 bits unless the options name a
    // 32-bit one (the module has no data layout yet).
    if (!m_.options.target_triple.empty() && llvm::Triple(m_.options.target_triple).isArch32Bit()) pointer_bits_ = 32;
    // The unit has to exist before any function is described, since the builder attaches each
    // subprogram definition to it.
    unit_ = di_.createCompileUnit(llvm::dwarf::DW_LANG_C99, file_, "sysy-frontend", false, "", 0);
    int_ = di_.createBasicType("int", 32, llvm::dwarf::DW_ATE_signed);
    float_ = di_.createBasicType("float", 32, llvm::dwarf::DW_ATE_float);
    // With the Warning behaviour, linking modules whose values differ gives a warning and not an
    // error. LLVM discards debug info whose "Debug Info Version" is not its own.
    llvm_module.addModuleFlag(llvm::Module::Warning, "Dwarf Version", 5);
    llvm_module.addModuleFlag(llvm::Module::Warning, "Debug Info Version", llvm::DEBUG_METADATA_VERSION);
}

// Void has no node: null is how LLVM's metadata writes the absence of a type.
llvm::DIType* DebugInfo::scalar(BaseType base) {
    switch (base) {
    case BaseType::Int: return int_;
    case BaseType::Float: return float_;
    default: return nullptr;
    }
}

// An array with an open first dimension becomes a pointer to its rows: dims {open, 3} of int give
// a pointer to int[3], and {open} alone a pointer to int, as no range is left to build.
llvm::DIType* DebugInfo::type(const Type& t) {
    if (t.is_string()) return di_.createPointerType(di_.createBasicType("char", 8, llvm::dwarf::DW_ATE_signed_char), pointer_bits_);
    llvm::DIType* element = scalar(t.base);
    if (!t.is_array()) return element;
    // The dimensions after an open first one make the rows it points to.
    size_t first = t.open_first ? 1 : 0;
    llvm::DIType* result = element;
    if (first < t.dims.size()) {
        llvm::SmallVector<llvm::Metadata*, 4> ranges;
        for (size_t k = first; k < t.dims.size(); ++k) ranges.push_back(di_.getOrCreateSubrange(0, int64_t(t.dims[k])));
        // The size must cover the rows alone, so a copy loses its open dimension and the flag with
        // it. createArrayType counts in bits: a row of three ints is 12 bytes, 96 bits; 32 is the
        // alignment of either element type.
        Type rows = t;
        rows.dims.erase(rows.dims.begin(), rows.dims.begin() + long(first));
        rows.open_first = false;
        result = di_.createArrayType(ModuleBuilder::byte_size(rows) * 8, 32, element, di_.getOrCreateArray(ranges));
    }
    return t.open_first ? di_.createPointerType(result, pointer_bits_) : result;
}

llvm::DISubprogram* DebugInfo::function(llvm::Function* fn, const Symbol& symbol) {
    llvm::SmallVector<llvm::Metadata*, 8> types;
    // The first entry of a subroutine type is the result, null for void; the parameters follow in
    // order.
    types.push_back(symbol.signature.result == BaseType::Void ? nullptr : scalar(symbol.signature.result));
    for (const Type& p : symbol.signature.parameters) types.push_back(type(p));
    uint32_t line = m_.line_of(symbol.name_range.begin);
    // The linkage name is given only where the symbol in the module differs from the name in the
    // source.
    llvm::DISubprogram* sp = di_.createFunction(
        file_, symbol.name, fn->getName() == symbol.name ? llvm::StringRef() : fn->getName(), file_, line,
        di_.createSubroutineType(di_.getOrCreateTypeArray(types)), line, llvm::DINode::FlagPrototyped,
        llvm::DISubprogram::SPFlagDefinition |
            (fn->hasLocalLinkage() ? llvm::DISubprogram::SPFlagLocalToUnit : llvm::DISubprogram::SPFlagZero));
    // FunctionBuilder::local_var describes a variable only if the function already has its
    // subprogram, so this comes before the body is generated.
    fn->setSubprogram(sp);
    return sp;
}

// The scope has to be the subprogram of the function that holds the instruction, or the module
// fails LLVM's verifier.
llvm::DILocation* DebugInfo::location(llvm::DISubprogram* scope, uint32_t offset) {
    SourcePosition at = m_.source.position(offset);
    return llvm::DILocation::get(m_.context, at.line, at.column, scope);
}

void DebugInfo::variable(llvm::IRBuilder<>& builder, llvm::Value* storage, const Symbol& symbol,
                         llvm::DISubprogram* scope, unsigned argument) {
    uint32_t line = m_.line_of(symbol.name_range.begin);
    llvm::DIType* t = type(symbol.type);
    // The final true preserves the variable's description even if optimisation removes its
    // storage.
    llvm::DILocalVariable* v =
        argument ? di_.createParameterVariable(scope, symbol.name, argument, file_, line, t, true)
                 : di_.createAutoVariable(scope, symbol.name, file_, line, t, true);
    // The empty expression says that `storage` is itself the variable's address. The declaration
    // joins the builder's current block, so the builder needs one set.
    di_.insertDeclare(storage, v, di_.createExpression(), location(scope, symbol.name_range.begin),
                      builder.GetInsertBlock());
}

void DebugInfo::global(llvm::GlobalVariable* global, const Symbol& symbol) {
    llvm::DIType* t = type(symbol.type);
    if (symbol.kind == SymbolKind::Constant) t = di_.createQualifiedType(llvm::dwarf::DW_TAG_const_type, t);
    // A global's place is fixed, so its description hangs on the global itself and needs no
    // declaration in a block.
    auto* expression = di_.createGlobalVariableExpression(
        unit_, symbol.name, global->getName() == symbol.name ? llvm::StringRef() : global->getName(), file_,
        m_.line_of(symbol.name_range.begin), t, global->hasLocalLinkage());
    global->addDebugInfo(expression);
}

// Completes the nodes the builder has held back, so it belongs after the last description and
// before the module is verified or written.
void DebugInfo::finish() { di_.finalize(); }

}  // namespace sysy::codegen
