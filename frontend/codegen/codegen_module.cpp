// The module: the program's globals with their constant initialisers, its
// functions, and the runtime library's functions declared when first
// called; then each function's body (codegen_function.cpp).
#include "codegen_internal.h"

#include <llvm/Analysis/TargetLibraryInfo.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/Verifier.h>
#include <llvm/TargetParser/Host.h>
#include <llvm/TargetParser/Triple.h>

#include "debug_info.h"

namespace sysy::codegen {

std::unique_ptr<llvm::Module> lower(const ParseResult& parsed, const SemanticModel& model,
                                    llvm::LLVMContext& context, const ModuleOptions& options) {
    // The constructor dereferences parsed.source in its initialiser list, so this test has to come
    // before the builder exists.
    if (!parsed.tree || !parsed.source) return nullptr;
    ModuleBuilder builder(parsed, model, context, options);
    return builder.run();
}

ModuleBuilder::ModuleBuilder(const ParseResult& parsed, const SemanticModel& model_, llvm::LLVMContext& context_,
                             const ModuleOptions& options_)
    : model(model_),
      source(*parsed.source),
      context(context_),
      options(options_),
      parsed_(parsed),
      module_(std::make_unique<llvm::Module>(parsed.source->name(), context_)) {
    i1 = llvm::Type::getInt1Ty(context);
    i8 = llvm::Type::getInt8Ty(context);
    i32 = llvm::Type::getInt32Ty(context);
    i64 = llvm::Type::getInt64Ty(context);
    f32 = llvm::Type::getFloatTy(context);
    f64 = llvm::Type::getDoubleTy(context);
    void_type = llvm::Type::getVoidTy(context);
    ptr = llvm::PointerType::get(context, 0);
    module_->setSourceFileName(parsed.source->name());
    if (!options.target_triple.empty()) module_->setTargetTriple(options.target_triple);
    if (!options.data_layout.empty()) module_->setDataLayout(options.data_layout);
    // Without a target triple the module's own stays unset, while the set of C library names falls
    // back to the host's.
    library_ = std::make_unique<llvm::TargetLibraryInfoImpl>(
        llvm::Triple(options.target_triple.empty() ? llvm::sys::getDefaultTargetTriple() : options.target_triple));
    // Both tables are indexed by symbol id with no bounds check and keep this size, so each id
    // must be below the model's symbol count. Null means not made yet.
    storage_.assign(model.symbols().size(), nullptr);
    functions_.assign(model.symbols().size(), nullptr);
    if (options.debug_info) debug_ = std::make_unique<DebugInfo>(*this, *module_);
}

// Defaulted here because the header only forward-declares DebugInfo and TargetLibraryInfoImpl, and
// a unique_ptr needs the complete type to delete its object.
ModuleBuilder::~ModuleBuilder() = default;

std::unique_ptr<llvm::Module> ModuleBuilder::run() {
    // Globals must precede the bodies: storage() returns null for a variable that has none yet.
    // Declaring the functions first fixes their order in the module, since function() would
    // otherwise create each one at its first call.
    declare_functions();
    define_globals();
    for (const auto& item : parsed_.tree->declDefList) {
        if (!item->funcDef) continue;
        const Symbol* s = model.declared_by(*item->funcDef);
        // A function the checks rejected (redefined) has no symbol.
        if (!s) continue;
        FunctionBuilder(*this, *item->funcDef, *s).run();
    }
    if (debug_) debug_->finish();
    // The module leaves the builder here, so run() works once and module() must not be used
    // afterwards.
    return std::move(module_);
}

// A function main keeps its name, but a variable main becomes sysy.main. A program's own getint or
// __x becomes sysy.getint or sysy.__x, while the runtime function getint stays getint, so the two
// never meet under one name.
std::string ModuleBuilder::symbol_name(const Symbol& symbol) const {
    static const char* const runtime_names[] = {
        "getint", "getch", "getfloat", "getarray", "getfarray", "putint", "putch", "putfloat", "putarray",
        "putfarray", "putf", "_sysy_starttime", "_sysy_stoptime", "starttime", "stoptime"};
    const std::string& name = symbol.name;
    if (symbol.kind == SymbolKind::RuntimeFunction) return name;
    if (name == "main") return symbol.kind == SymbolKind::Function ? name : "sysy.main";
    bool reserved = name.compare(0, 2, "__") == 0;
    for (const char* r : runtime_names) reserved = reserved || name == r;
    llvm::LibFunc known;
    if (!reserved) reserved = library_->getLibFunc(name, known);
    return reserved ? "sysy." + name : name;
}

void ModuleBuilder::declare_functions() {
    // In the order of the text, so that the module reads as the program.
    for (const auto& item : parsed_.tree->declDefList) {
        if (!item->funcDef) continue;
        if (const Symbol* s = model.declared_by(*item->funcDef)) function(*s);
    }
}

llvm::Function* ModuleBuilder::function(const Symbol& symbol) {
    // A reference into the table, so assigning fn below also records the function for the next
    // call.
    llvm::Function*& fn = functions_[symbol.id];
    if (fn) return fn;
    llvm::FunctionType* type = function_type(symbol.signature);
    if (symbol.kind == SymbolKind::RuntimeFunction) {
        // Finds an existing declaration of that name or adds one. The cast relies on symbol_name()
        // keeping the program's globals off the runtime's names.
        fn = llvm::cast<llvm::Function>(module_->getOrInsertFunction(symbol.name, type).getCallee());
        return fn;
    }
    // Everything but main is the program's own, as C's static: nothing
    // outside the module sees or interposes it.
    bool entry = symbol.name == "main";
    // Created without a body: FunctionBuilder::run() takes an empty function as one still to be
    // lowered, and returns at once for any other.
    fn = llvm::Function::Create(type, entry ? llvm::GlobalValue::ExternalLinkage : llvm::GlobalValue::InternalLinkage,
                                symbol_name(symbol), *module_);
    if (entry) fn->setDSOLocal(true);
    fn->addFnAttr(llvm::Attribute::NoUnwind);
    for (size_t k = 0; k < symbol.signature.parameter_names.size() && k < fn->arg_size(); ++k)
        fn->getArg(unsigned(k))->setName(local_name(symbol.signature.parameter_names[k]));
    return fn;
}

// There is no symbol here to index functions_ by, so the module's own name table is what makes
// repeated calls yield one declaration.
llvm::Function* ModuleBuilder::timing_function(RuntimeFunction which) {
    const char* name = which == RuntimeFunction::starttime ? "_sysy_starttime" : "_sysy_stoptime";
    auto* type = llvm::FunctionType::get(void_type, {i32}, false);
    return llvm::cast<llvm::Function>(module_->getOrInsertFunction(name, type).getCallee());
}

llvm::Constant* ModuleBuilder::string_literal(const std::string& bytes) {
    // Keyed by the bytes, so equal literals share one global. The slot is a reference, filled at
    // the end. With the closing zero, "ab" becomes a [3 x i8].
    llvm::Constant*& found = strings_[bytes];
    if (found) return found;
    llvm::Constant* data = llvm::ConstantDataArray::getString(context, bytes, true);
    auto* g = new llvm::GlobalVariable(*module_, data->getType(), true, llvm::GlobalValue::PrivateLinkage, data, ".str");
    g->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
    g->setAlignment(llvm::Align(1));
    found = g;
    return g;
}

namespace {

// Counts scalars over all dimensions: int[3] has three and gets 4, int[2][2] has four and gets 16.
// A scalar gets 4.
llvm::Align alignment_of(const Type& type) {
    // Arrays as clang aligns them on 64-bit targets, for the vectoriser.
    return llvm::Align(type.is_array() && type.scalar_count() >= 4 ? 16 : 4);
}

}  // namespace

// Also serves a constant scalar reached through storage(), as initializer() then returns a single
// value. A symbol that already has storage must have a global there, or the cast fails.
llvm::GlobalVariable* ModuleBuilder::constant_array(const Symbol& symbol, const std::string& prefix) {
    if (storage_[symbol.id]) return llvm::cast<llvm::GlobalVariable>(storage_[symbol.id]);
    llvm::Constant* init = initializer(symbol.initial_values, symbol.type);
    // The global takes the initialiser's type, not object_type(): for int a[1000] = {1} that is a
    // packed struct of [1 x i32] and [999 x i32], 4 + 3996 = 4000 bytes, the same as the plain
    // array.
    auto* g = new llvm::GlobalVariable(*module_, init->getType(), true, llvm::GlobalValue::InternalLinkage, init,
                                       prefix.empty() ? symbol_name(symbol) : prefix + symbol.name);
    // Taken from the symbol's type, because a packed struct by itself only asks for one-byte
    // alignment.
    g->setAlignment(alignment_of(symbol.type));
    storage_[symbol.id] = g;
    if (debug_) debug_->global(g, symbol);
    return g;
}

llvm::Value* ModuleBuilder::storage(const Symbol& symbol) {
    if (llvm::Value* v = storage_[symbol.id]) return v;
    // A constant whose storage nothing has made yet: a local constant
    // array used before its definition was lowered cannot happen, so this
    // is a global one, or a constant scalar read where no value was folded.
    if (symbol.kind == SymbolKind::Constant) return constant_array(symbol, "");
    // A variable without storage gives null; only constants are made on demand.
    return nullptr;
}

void ModuleBuilder::define_globals() {
    for (const auto& item : parsed_.tree->declDefList) {
        if (item->constDecl) {
            for (const auto& def : item->constDecl->constDefList) global_definition(*def, true);
        } else if (item->varDecl) {
            for (const auto& def : item->varDecl->varDefList) global_definition(*def, false);
        }
    }
}

void ModuleBuilder::global_definition(const TreeNode& def, bool constant) {
    const Symbol* s = model.declared_by(def);
    // A definition without a symbol is skipped, and one whose storage exists is not made twice,
    // which would leave two globals for one symbol.
    if (!s || storage_[s->id]) return;
    if (constant) {
        constant_array(*s, "");
        return;
    }
    // Without an initialiser the object is all zeros, in its plain type: int[2][3] gives a zero [2
    // x [3 x i32]].
    llvm::Constant* init = s->has_initial ? initializer(s->initial_values, s->type)
                                          : llvm::Constant::getNullValue(object_type(s->type));
    auto* g = new llvm::GlobalVariable(*module_, init->getType(), false, llvm::GlobalValue::InternalLinkage, init,
                                       symbol_name(*s));
    g->setAlignment(alignment_of(s->type));
    storage_[s->id] = g;
    if (debug_) debug_->global(g, *s);
}

}  // namespace sysy::codegen
