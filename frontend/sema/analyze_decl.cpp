// Declarations: the runtime library's functions, constants and variables
// with their array types, functions' signatures and the walk of a body.
#include <algorithm>

#include "analyzer.h"
#include "node_chain.h"

namespace sysy {

namespace {

// Whether an expression is an int literal above zero, as most dimensions
// are: it names nothing, notes no fact and is reported for nothing, so any
// thread may evaluate it.
bool positive_literal(const TreeNode* node) {
    while (node) {
        if (node->node_kind() == NodeKind::Number) {
            const auto* n = static_cast<const Number*>(node);
            return n->type == TYPE_INT && n->intNum > 0;
        }
        if (node->node_kind() == NodeKind::PrimaryExp && static_cast<const PrimaryExp*>(node)->exp) return false;
        const TreeNode* next = wrapped(node);
        if (next == node) return false;
        node = next;
    }
    return false;
}

}  // namespace

// ---- The runtime library ----

void Analyzer::declare_runtime() {
    struct Entry {
        RuntimeFunction function;
        const char* name;
        BaseType result;
        std::vector<Type> parameters;
        std::vector<std::string> names;
        bool variadic;
    };
    auto array = [](BaseType b) {
        Type t;
        t.base = b;
        t.open_first = true;
        t.dims = {0};
        return t;
    };
    Type i = Type::scalar(BaseType::Int), f = Type::scalar(BaseType::Float), s = Type::scalar(BaseType::String);
    const std::vector<Entry> entries = {
        {RuntimeFunction::getint, "getint", BaseType::Int, {}, {}, false},
        {RuntimeFunction::getch, "getch", BaseType::Int, {}, {}, false},
        {RuntimeFunction::getfloat, "getfloat", BaseType::Float, {}, {}, false},
        {RuntimeFunction::getarray, "getarray", BaseType::Int, {array(BaseType::Int)}, {"a"}, false},
        {RuntimeFunction::getfarray, "getfarray", BaseType::Int, {array(BaseType::Float)}, {"a"}, false},
        {RuntimeFunction::putint, "putint", BaseType::Void, {i}, {"a"}, false},
        {RuntimeFunction::putch, "putch", BaseType::Void, {i}, {"a"}, false},
        {RuntimeFunction::putfloat, "putfloat", BaseType::Void, {f}, {"a"}, false},
        {RuntimeFunction::putarray, "putarray", BaseType::Void, {i, array(BaseType::Int)}, {"n", "a"}, false},
        {RuntimeFunction::putfarray, "putfarray", BaseType::Void, {i, array(BaseType::Float)}, {"n", "a"}, false},
        {RuntimeFunction::putf, "putf", BaseType::Void, {s}, {"a"}, true},
        {RuntimeFunction::starttime, "_sysy_starttime", BaseType::Void, {i}, {"lineno"}, false},
        {RuntimeFunction::stoptime, "_sysy_stoptime", BaseType::Void, {i}, {"lineno"}, false},
        // The timing calls as written where the rewrite leaves them (not a
        // statement of its own: `{starttime();}`, `if (c) stoptime();`):
        // the same functions, their line given by the call's place
        // (SemanticModel::timing_line). After the others, which
        // runtime_function finds by their enumerators' order.
        {RuntimeFunction::starttime, "starttime", BaseType::Void, {}, {}, false},
        {RuntimeFunction::stoptime, "stoptime", BaseType::Void, {}, {}, false},
    };
    for (const auto& e : entries) {
        Symbol symbol;
        symbol.kind = SymbolKind::RuntimeFunction;
        symbol.runtime = e.function;
        symbol.name = e.name;
        symbol.type = Type::scalar(e.result);
        symbol.signature.result = e.result;
        symbol.signature.parameters = e.parameters;
        symbol.signature.parameter_names = e.names;
        symbol.signature.variadic = e.variadic;
        declare(std::move(symbol), e.name);
    }
}

// ---- Declarations ----

bool Analyzer::dimension(const TreeNode& exp, Expr e, SourceRange name, bool global, int32_t& size) {
    if (!e.ok()) return false;
    if (!arithmetic(e) || base(e) != BaseType::Int) {
        report(DiagnosticKind::non_integer_array_size, exp.range, {spell(e)});
        return false;
    }
    if (!e.has_value) {
        if (global) report(DiagnosticKind::variable_length_array_file_scope, name);
        else report(DiagnosticKind::variable_length_array, exp.range);
        return false;
    }
    size = e.value.as_int();
    if (size < 0) {
        report(DiagnosticKind::negative_array_size, exp.range, {std::string(text_.substr(name.begin, name.end - name.begin))});
        return false;
    }
    // A zero size is a non-negative constant, which is all SysY asks of
    // a dimension (clang accepts it too).
    return true;
}

Type Analyzer::array_type(BaseType b, const HandleList<ConstExp>& dims, SourceRange name, bool global) {
    Type t;
    t.base = b;
    bool ok = true;
    for (const auto& d : dims) {
        int32_t size = 0;
        ok &= dimension(*d, const_exp(*d), name, global, size);
        t.dims.push_back(size);
    }
    if (!ok) t.dims.assign(t.dims.size(), 1);  // reported; go on as if each were 1
    return t;
}

template <class Def>
Symbol Analyzer::object(SymbolKind kind, BaseType b, const Def& def, const HandleList<ConstExp>& dims, bool global) {
    SourceRange name{def.range.begin, def.range.begin + uint32_t(def.identifier.size())};
    Symbol s;
    s.kind = kind;
    s.name = def.identifier;
    s.type = array_type(b, dims, name, global);
    s.declaration = &def;
    s.name_range = name;
    s.range = def.range;
    s.visible_from = declarator_end(name, dims);
    if (b == BaseType::Void) report(DiagnosticKind::void_variable, name);
    return s;
}

void Analyzer::const_decl(const ConstDecl& decl) {
    BaseType b = base_of(decl.defType->type);
    const bool global = scope_ == m_.global_scope_;
    for (const auto& def : decl.constDefList) {
        Symbol s = object(SymbolKind::Constant, b, *def, def->constExpList, global);
        // A redefinition is checked all the same, on the symbol not declared.
        SymbolId id = declare(std::move(s), def->identifier);
        Symbol& symbol = id == no_id ? s : sym(id);
        constant_init_ = true;
        if (b != BaseType::Void) initializer(symbol, def.get(), def->constInitVal.get(), true, global);
        else unanalysed(def->constInitVal.get());
    }
}

void Analyzer::var_decl(const VarDecl& decl, bool global) {
    BaseType b = base_of(decl.defType->type);
    for (const auto& def : decl.varDefList) {
        Symbol s = object(SymbolKind::Variable, b, *def, def->constExpList, global);
        // A redefinition is checked all the same, on the symbol not declared.
        SymbolId id = declare(std::move(s), def->identifier);
        if (b == BaseType::Void) {
            unanalysed(def->initVal.get());
            continue;
        }
        Symbol& symbol = id == no_id ? s : sym(id);
        constant_init_ = false;
        if (def->initVal) {
            initializer(symbol, def.get(), def->initVal.get(), global, global);
        } else if (global && id != no_id) {
            // A global without an initialiser starts as zeros.
            set_initial(symbol, InitialValues(symbol.type.scalar_count(), b));
        }
    }
}

FunctionJob Analyzer::declare_function(const FuncDef& def) {
    FunctionJob job;
    Symbol f;
    signature(def, job, f, false);
    return declare_signature(std::move(job), std::move(f));
}

bool Analyzer::signature(const FuncDef& def, FunctionJob& job, Symbol& f, bool alone) {
    SourceRange name = name_after(*def.defType);
    f.kind = SymbolKind::Function;
    f.name = def.identifier;
    BaseType result = base_of(def.defType->type);
    f.type = Type::scalar(result);
    f.signature.result = result;
    f.declaration = &def;
    f.name_range = name;
    f.range = def.range;
    f.visible_from = def.block ? def.block->range.begin : def.range.end;
    // The parameters' types first: the function's own symbol carries them.
    job.def = &def;
    if (def.funcFParams) {
        const auto& list = def.funcFParams->funcFParamList;
        f.signature.parameters.reserve(list.size());
        f.signature.parameter_names.reserve(list.size());
        for (const auto& p : list) {
            if (alone && (base_of(p->defType->type) == BaseType::Void ||
                          !std::all_of(p->expList.begin(), p->expList.end(),
                                       [](const auto& d) { return positive_literal(d.get()); })))
                return false;
            Type t;
            t.base = base_of(p->defType->type);
            if (t.base == BaseType::Void) report(DiagnosticKind::void_variable, name_after(*p->defType));
            if (p->isArray) {
                t.open_first = true;
                t.dims.push_back(0);
                for (const auto& d : p->expList) {
                    int32_t size = 1;
                    if (!dimension(*d, required_constant([&] { return expression(*d); }), name_after(*p->defType), false, size)) size = 1;
                    t.dims.push_back(size);
                }
            }
            f.signature.parameters.push_back(std::move(t));
            f.signature.parameter_names.push_back(p->identifier);
        }
    }
    return true;
}

FunctionJob Analyzer::declare_signature(FunctionJob job, Symbol f) {
    const FuncDef& def = *job.def;
    // Declared in the global scope before its body, so that it can call itself.
    job.id = declare(std::move(f), def.identifier);
    if (job.id == no_id) job.parameters = std::move(f.signature.parameters);
    job.limit = job.id != no_id ? job.id : SymbolId(m_.symbols_.size() - 1);
    return job;
}

void Analyzer::function_body(FunctionJob& job) {
    const FuncDef& def = *job.def;
    SourceRange name = name_after(*def.defType);
    // Each function sees the globals up to itself (a redefined one, the
    // first definition's globals).
    function_limit_ = job.limit;
    enter(Scope::Kind::Function, {name.end, def.range.end}, &def);
    // The parameters, with the types their function's signature has.
    const std::vector<Type>& types = job.id == no_id ? job.parameters : sym(job.id).signature.parameters;
    for (size_t i = 0; i < types.size(); ++i) {
        const FuncFParam& p = *def.funcFParams->funcFParamList[i];
        Symbol s;
        s.kind = SymbolKind::Parameter;
        s.name = p.identifier;
        s.declaration = &p;
        s.name_range = name_after(*p.defType);
        s.range = p.range;
        s.visible_from = p.range.end;
        s.type = types[i];
        declare(std::move(s), p.identifier);
    }
    BaseType result = base_of(def.defType->type);
    function_ = job.id == no_id ? SymbolId(0) : job.id;
    saw_return_ = false;
    current_result_ = result;
    current_name_ = def.identifier;
    bool completes = def.block ? block_items(def.block->blockItemList) : true;
    if (completes && result != BaseType::Void && def.identifier != "main" && def.range.end > def.range.begin) {
        report(saw_return_ ? DiagnosticKind::no_return_value_some_paths : DiagnosticKind::no_return_value,
               at(def.range.end - 1));
    }
    leave();
    function_ = no_id;
}

}  // namespace sysy
