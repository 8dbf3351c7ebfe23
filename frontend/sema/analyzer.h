// The walk that fills a SemanticModel (the layer's own: not installed). One
// pass over the tree in source order, declaring names as their declarators
// end, typing and folding every expression on the way up, and reporting
// what C (and SysY, more strictly) rejects where clang reports it. Its
// parts: analyze_lookup.cpp (scopes, names, messages), analyze_decl.cpp
// (declarations and signatures), analyze_init.cpp, analyze_stmt.cpp,
// analyze_expr.cpp, and parallel_analysis.cpp (the run over the program,
// the bodies on several threads and the merge of their parts).
#ifndef SYSY_ANALYZER_H
#define SYSY_ANALYZER_H

#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <tuple>
#include <vector>

#include "deep_stack.h"
#include "thread_start.h"
#include "name_table.h"
#include "semantic_model.h"

namespace threads {
class Crew;
}

namespace sysy {

// The ids of the types every model has first; t_error marks a rejected
// expression.
constexpr uint32_t t_int = 0, t_float = 1, t_void = 2, t_string = 3, t_error = no_id;

inline BaseType base_of(type_specifier t) {
    return t == TYPE_INT ? BaseType::Int : t == TYPE_FLOAT ? BaseType::Float : BaseType::Void;
}

// What an expression turned out to be.
struct Expr {
    uint32_t type = t_error;
    const TreeNode* node = nullptr;  // the node holding its facts
    SymbolId function = no_id;       // an LVal that names a function
    SymbolId named = no_id;          // the symbol an LVal names
    bool has_value = false;
    ConstantValue value;
    bool ok() const { return type != t_error; }
};

// Takes a stack of results shared by nested expressions back to where it
// stood, however the analysis of one expression ends.
struct StackMark {
    std::vector<Expr>& stack;
    size_t size;
    ~StackMark() { stack.resize(size); }
};

// A function whose body is still to be analysed: its symbol (its
// signature has the parameters' types, which the body declares).
struct FunctionJob {
    const FuncDef* def = nullptr;
    SymbolId id = no_id;
    // A redefined function has no symbol: its own parameters' types.
    std::vector<Type> parameters;
    SymbolId limit = no_id;         // the last global its body sees
    size_t diagnostics_before = 0;  // the program's messages that come before the body's
};

class Analyzer {
public:
    Analyzer(SemanticModel& model, const SourceFile& source, bool facts = true, bool locals = true)
        : m_(model), text_(source.text()), facts_(facts), locals_(locals) {}

    void run(const CompUnit& unit, unsigned threads);

private:
    SemanticModel& m_;
    // A worker analysing function bodies writes into a part of its own; the
    // symbols, scopes, types and strings it makes are numbered on from the
    // program's (the bases), and the program's own it reads from `outer_`.
    const Analyzer* outer_ = nullptr;
    SymbolId symbol_base_ = 0;
    ScopeId scope_base_ = 0;
    uint32_t type_base_ = 0, string_base_ = 0;
    // The last global a worker's function sees: the function itself.
    SymbolId function_limit_ = no_id;
    // Per job of the part: its messages end here.
    std::vector<size_t> job_ends_;
    std::string_view text_;
    bool facts_ = true;  // the facts by node are noted (not only the messages)
    bool locals_ = true;  // a body's symbols and scopes outlive its walk
    // The names in scope: keys are the tree's own identifiers (or the
    // runtime's static names), which outlive the walk.
    NameTable visible_;
    std::vector<SymbolId> shadowed_;  // by symbol: what it hides
    std::vector<uint32_t> keys_;      // by symbol: its entry in visible_
    std::vector<Expr> subscripts_;       // of the LVals being analysed, innermost last
    std::vector<Expr> arguments_;        // of the calls being analysed, innermost last
    std::vector<InitializerElement> scalar_elements_;
    ScopeId scope_ = no_id;
    std::map<std::tuple<BaseType, bool, std::vector<int32_t>>, uint32_t> array_types_;
    // Every function's name, made when a call to an undeclared name first
    // asks (any thread may): most programs never do.
    std::vector<const FuncDef*> defs_;
    mutable NameTable functions_ahead_;
    mutable std::once_flag functions_ahead_made_;
    const NameTable& functions_ahead() const {
        std::call_once(functions_ahead_made_, [this] {
            functions_ahead_.reserve(defs_.size());
            // Each name's first definition, by its index in defs_.
            for (uint32_t k = 0; k < defs_.size(); ++k) {
                const uint32_t e = functions_ahead_.insert(defs_[k]->identifier, NameTable::hash(defs_[k]->identifier));
                if (functions_ahead_.symbol(e) == no_id) functions_ahead_.set(e, k);
            }
        });
        return functions_ahead_;
    }
    // The function being analysed.
    SymbolId function_ = no_id;
    bool saw_return_ = false;
    BaseType current_result_ = BaseType::Void;
    std::string current_name_;
    // Per loop: whether a break leaves it.
    std::vector<bool> loops_;
    // Set while the first argument of putf is analysed.
    bool format_argument_ = false;

    // ---- Text ----
    uint32_t skip_blank(uint32_t at) const {
        while (at < text_.size()) {
            char c = text_[at];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at;
            } else if (c == '/' && at + 1 < text_.size() && text_[at + 1] == '/') {
                while (at < text_.size() && text_[at] != '\n') ++at;
            } else if (c == '/' && at + 1 < text_.size() && text_[at + 1] == '*') {
                size_t end = text_.find("*/", at + 2);
                at = end == std::string_view::npos ? uint32_t(text_.size()) : uint32_t(end + 2);
            } else {
                break;
            }
        }
        return at;
    }
    uint32_t identifier_end(uint32_t at) const {
        while (at < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at])) || text_[at] == '_')) ++at;
        return at;
    }
    SourceRange name_at(uint32_t at) const { return {at, identifier_end(at)}; }
    // The '[' before a subscript, where clang says what is wrong with it
    // (blanks between; the subscript itself where anything else is).
    SourceRange opening_bracket(SourceRange index) const {
        uint32_t at = index.begin;
        while (at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t' || text_[at - 1] == '\n' || text_[at - 1] == '\r')) --at;
        if (at > 0 && text_[at - 1] == '[') return {at - 1, at};
        return index;
    }
    // The name after a type keyword (a function's, a parameter's).
    SourceRange name_after(const TreeNode& type) const { return name_at(skip_blank(type.range.end)); }
    // The end of a declarator's dimensions, or of its name.
    uint32_t declarator_end(SourceRange name, const HandleList<ConstExp>& dims) const {
        if (dims.empty()) return name.end;
        uint32_t at = skip_blank(dims.back()->range.end);
        return at < text_.size() && text_[at] == ']' ? at + 1 : at;
    }

    // ---- Diagnostics ----
    void report(DiagnosticKind kind, SourceRange where, std::vector<std::string> args = {});
    void note_at(DiagnosticKind kind, const Symbol& s, std::vector<std::string> args = {});
    // A function's declaration note: at its name, or for the runtime
    // library's, its declaration as SysY writes it, at `call`.
    void note_function(const Symbol& s, SourceRange call);
    static SourceRange at(uint32_t offset) { return {offset, offset + 1}; }

    // ---- Types ----
    uint32_t intern(const Type& type) {
        if (type.dims.empty()) {
            switch (type.base) {
            case BaseType::Int: return t_int;
            case BaseType::Float: return t_float;
            case BaseType::Void: return t_void;
            case BaseType::String: return t_string;
            }
        }
        auto key = std::make_tuple(type.base, type.open_first, type.dims);
        auto found = array_types_.find(key);
        if (found != array_types_.end()) return found->second;
        uint32_t id = type_base_ + uint32_t(m_.types_.size());
        m_.types_.push_back(type);
        array_types_.emplace(std::move(key), id);
        return id;
    }
    const Type& type(uint32_t id) const {
        return id < type_base_ ? outer_->m_.types_[id] : m_.types_[id - type_base_];
    }
    Symbol& sym(SymbolId id) {
        return id < symbol_base_ ? const_cast<Symbol&>(outer_->m_.symbols_[id]) : m_.symbols_[id - symbol_base_];
    }
    const Symbol& sym(SymbolId id) const {
        return id < symbol_base_ ? outer_->m_.symbols_[id] : m_.symbols_[id - symbol_base_];
    }
    Scope& scope_ref(ScopeId id) {
        return id < scope_base_ ? const_cast<Scope&>(outer_->m_.scopes_[id]) : m_.scopes_[id - scope_base_];
    }
    bool arithmetic(const Expr& e) const { return e.ok() && e.function == no_id && type(e.type).is_arithmetic(); }
    std::string spell(const Expr& e) const {
        if (e.function != no_id) return sym(e.function).signature.c_spelling();
        if (e.type == t_string) return "string";
        // As SysY writes the types: 'int[]' and 'int[][3]' for parameters.
        return type(e.type).spelling();
    }
    BaseType base(const Expr& e) const { return type(e.type).base; }

    // ---- Facts ----
    // Notes what `e` is as the facts of `node` (and the symbol it names).
    Expr finish(const TreeNode& node, Expr e, uint32_t symbol = no_id) {
        e.node = &node;
        if (!e.ok() && symbol == no_id) return e;
        NodeFacts facts;
        if (e.ok()) {
            facts.type = e.type | (e.has_value ? NodeFacts::has_value : 0);
            if (e.has_value) facts.value = e.value.bits();
        }
        facts.symbol = symbol;
        if (facts_) m_.facts_.add(&node, facts);
        return e;
    }
    // `e` converted to `to` (int or float) at `site`; notes the conversion.
    void convert(Expr& e, BaseType to, Conversion::Site site) {
        if (!arithmetic(e) || base(e) == to) return;
        Conversion c;
        c.expression = e.node;
        c.from = base(e);
        c.to = to;
        c.site = site;
        if (facts_ && e.node && !m_.conversion_index_.count(e.node)) {
            m_.conversion_index_.emplace(e.node, uint32_t(m_.conversions_.size()));
            m_.conversions_.push_back(c);
        }
        e.type = to == BaseType::Float ? t_float : t_int;
        if (e.has_value) e.value = e.value.converted(to);
    }

    // A float `e` tested for its truth; notes the test.
    void truth(const Expr& e) {
        if (!facts_ || !e.node || !arithmetic(e) || base(e) != BaseType::Float) return;
        if (!m_.truth_index_.emplace(e.node, uint32_t(m_.truth_conversions_.size())).second) return;
        Conversion c;
        c.expression = e.node;
        c.from = BaseType::Float;
        c.to = BaseType::Int;
        c.site = Conversion::Site::Truth;
        m_.truth_conversions_.push_back(c);
    }

    // ---- Scopes and symbols ----
    void enter(Scope::Kind kind, SourceRange range, const TreeNode* node) {
        Scope s;
        s.id = ScopeId(scope_base_ + m_.scopes_.size());
        s.parent = scope_;
        s.kind = kind;
        s.range = range;
        s.node = node;
        scope_ = s.id;
        m_.scopes_.push_back(std::move(s));
    }
    void leave();
    const Symbol* find(std::string_view name) const { return find(name, NameTable::hash(name)); }
    const Symbol* find(std::string_view name, uint32_t h) const {
        SymbolId here = visible_.symbol(visible_.find(name, h));
        if (here != no_id) return &sym(here);
        if (!outer_) return nullptr;
        // A worker's function sees the globals declared up to itself.
        SymbolId id = outer_->visible_.symbol(outer_->visible_.find(name, h));
        while (id != no_id && id > function_limit_) id = outer_->shadowed_[id];
        return id == no_id ? nullptr : &outer_->m_.symbols_[id];
    }
    // Declares `symbol` in the current scope, or reports its redefinition
    // (and then declares nothing, and leaves `symbol` as it was).
    SymbolId declare(Symbol&& symbol, std::string_view key);
    // A name that is not declared: the message, with the closest visible
    // name when one is close enough.
    void undeclared(const std::string& name, SourceRange where, bool call);

    void declare_runtime();

    // ---- Declarations ----
    void const_decl(const ConstDecl& decl);
    void var_decl(const VarDecl& decl, bool global);
    Type array_type(BaseType base, const HandleList<ConstExp>& dims, SourceRange name, bool global);
    // A constant's or a variable's symbol, its type and where it is (not yet declared).
    template <class Def>
    Symbol object(SymbolKind kind, BaseType b, const Def& def, const HandleList<ConstExp>& dims, bool global);
    bool dimension(const TreeNode& exp, Expr e, SourceRange name, bool global, int32_t& size);
    FunctionJob declare_function(const FuncDef& def);
    // A function's symbol and its parameters'; `alone`: only if that needs
    // nothing declared before it and reports nothing (no dimension but int
    // literals, no void parameter), which any thread may do; false if not.
    bool signature(const FuncDef& def, FunctionJob& job, Symbol& f, bool alone);
    FunctionJob declare_signature(FunctionJob job, Symbol f);
    void function_body(FunctionJob& job);
    void run_bodies(std::vector<FunctionJob>& jobs, threads::Crew& crew);
    // Where a worker's symbols, scopes, types, strings and facts go in the
    // program's tables.
    struct MergeBases {
        uint32_t symbols, scopes, types, strings;
        size_t facts;
    };
    void merge(Analyzer& worker, const MergeBases& at);
    // Below this many bytes of source the bodies are analysed on one
    // thread, unless SYSY_JOBS says otherwise.
    static constexpr size_t threads_pay = size_t(256) << 10;
    // A thread joined at the latest when the analyzer ends (also by an
    // exception).
    threads::Thread prefault_;
    std::pair<const void*, const void*> prefault_range_{};

    // ---- Initialisers ----
    struct Init {
        const TreeNode* node;
        const TreeNode* exp;                         // an Exp or a ConstExp, or null for a list
        std::vector<const TreeNode*> elements;       // a list's ConstInitVal or InitVal
    };
    static Init init_of(const ConstInitVal& v) {
        Init i{&v, v.constExp.get(), {}};
        if (!v.constExp)
            for (auto& e : v.constInitValList) i.elements.push_back(e.get());
        return i;
    }
    static Init init_of(const InitVal& v) {
        Init i{&v, v.exp.get(), {}};
        if (!v.exp)
            for (auto& e : v.initValList) i.elements.push_back(e.get());
        return i;
    }
    Init init_of(const TreeNode* node) const {
        return constant_init_ ? init_of(*static_cast<const ConstInitVal*>(node)) : init_of(*static_cast<const InitVal*>(node));
    }
    bool constant_init_ = false;
    Expr init_expression(const TreeNode* exp) {
        return constant_init_ ? const_exp(*static_cast<const ConstExp*>(exp)) : expression(*static_cast<const Exp*>(exp));
    }
    void initializer(Symbol& symbol, const TreeNode* def, const TreeNode* value, bool constant_needed, bool global);
    void fill(const Init& list, const Type& t, size_t level, uint64_t base, uint64_t size, Symbol& s,
              std::vector<InitializerElement>& elements, InitialValues* values, bool& constant,
              bool constant_needed);
    // The symbol's initial values (and the deprecated dense copy of few).
    static void set_initial(Symbol& symbol, InitialValues&& values);
    // `named`, where given, is the declared name a wrong type is said at, as
    // clang says it for a scalar's own initialiser.
    bool element(const TreeNode* exp, BaseType to, uint64_t index, std::vector<InitializerElement>& elements,
                 InitialValues* values, bool& constant, bool constant_needed, SourceRange named = {0, 0});
    // The first expression in a list's braces; what follows it within them
    // is not analysed.
    const TreeNode* first_expression(const Init& list, int& depth) {
        Init i = list;
        while (!i.exp && !i.elements.empty()) {
            ++depth;
            for (size_t k = 1; k < i.elements.size(); ++k) unanalysed(i.elements[k]);
            i = init_of(i.elements.front());
        }
        return i.exp;
    }

    // ---- Statements ----
    bool block_items(const HandleList<BlockItem>& items);
    bool statement(const Stmt* stmt);  // returns whether it can complete
    void assign(const AssignStmt& s);
    void ret(const ReturnStmt& s);
    void condition(const Cond& c, Expr& e);

    // ---- Expressions ----
    // Every nest of whole expressions (arguments, subscripts, parentheses,
    // dimensions) passes through these two: each checks the stack, so that
    // a call or a subscript nested as deep as memory allows is checked.
    Expr expression(const Exp& e) {
        return deep([&] { return add(*e.addExp); });
    }
    Expr const_exp(const ConstExp& e) {
        return required_constant([&] { return deep([&] { return add(*e.addExp); }); });
    }
    // Set while an expression whose value must be a constant is analysed
    // (a dimension, a constant's or a global's initialiser).
    bool constant_required_ = false;
    template <class Work> Expr required_constant(Work&& work, bool required = true) {
        const bool outer = constant_required_;
        constant_required_ = outer || required;
        Expr e = work();
        constant_required_ = outer;
        return e;
    }
    Expr cond(const Cond& c) { return lor(*c.lOrExp); }
    Expr lor(const LOrExp& e);
    Expr land(const LAndExp& e);
    Expr eq(const EqExp& e);
    Expr rel(const RelExp& e);
    Expr add(const AddExp& e);
    Expr mul(const MulExp& e);
    Expr unary(const UnaryExp& e);
    Expr primary(const PrimaryExp& e);
    Expr number(const Number& n);
    void note_parentheses(const PrimaryExp& paren);
    void unanalysed(const TreeNode* node);
    Expr lval(const LVal& v);
    Expr call(const UnaryExp& e);
    Expr binary(const TreeNode& node, uint32_t at_op, Expr l, Expr r, ConstantOp op, bool arithmetic_result);

    uint32_t operator_at(const TreeNode& left) const { return skip_blank(left.range.end); }
    // Runs `work` here, or on a fresh stack when this one runs low.
    template <class Work> Expr deep(Work&& work) {
        if (!deep_stack::low()) return work();
        Expr result;
        ensure_stack([&] { result = work(); });
        return result;
    }
};

}  // namespace sysy

#endif
