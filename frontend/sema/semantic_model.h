// What a program means: its symbols and scopes, the declaration of every
// name, the type of every expression, the implicit int/float conversions,
// the value of every constant expression, the flattened initial values, the
// decoded string literals, and the semantic errors, as clang reports them.
//
//   sysy::ParseResult parsed = sysy::parse_file("prog.sy");
//   sysy::SemanticModel model = sysy::analyze(parsed);
//   for (const sysy::Diagnostic& d : model.diagnostics()) { ... }
//   const sysy::Symbol* s = model.declaration_of(*some_lval);  // its declaration
//   const sysy::Type* t = model.type_of(*some_exp);            // "int[3]"
//   auto v = model.value_of(*some_const_exp);                  // 42
//
// The facts live in tables beside the tree, keyed by node: the tree is left
// as it is, and the model holds pointers into it (keep the ParseResult, or
// its tree, alive as long as the model). Every query takes any node and
// answers for it: a node that only wraps one child (Exp, ConstExp, Cond, a
// PrimaryExp, a one-operand level) answers as that child does.
//
// Offsets are byte offsets into the file as written, as in SourceRange.
#ifndef SYSY_SEMANTIC_MODEL_H
#define SYSY_SEMANTIC_MODEL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "constant_value.h"
#include "diagnostic.h"
#include "sema_types.h"
#include "side_table.h"
#include "source.h"
#include "syntax_tree.h"

namespace sysy {

struct ParseResult;
class SemanticModel;

struct AnalyzeOptions {
    // Threads for the function bodies: 0 lets the model choose (one for a
    // small program, several for a big one). The results are the same.
    unsigned threads = 0;
    // False: the messages, symbols and scopes only, for a run that wants
    // the messages alone; the queries by node (type_of, value_of,
    // declaration_of, occurrences, conversion_of, initializer_of, ...) then
    // answer nothing. The messages are the same.
    bool facts = true;
    // False: the symbols and scopes inside function bodies (parameters,
    // local constants and variables, blocks) are not kept once a body is
    // checked, so symbols() and scopes() hold the runtime library's, the
    // globals and the functions only. The messages are the same.
    bool locals = true;
};

SemanticModel analyze(const CompUnit& tree, std::shared_ptr<const SourceFile> source,
                      const AnalyzeOptions& options = {});

using SymbolId = uint32_t;
using ScopeId = uint32_t;
constexpr uint32_t no_id = UINT32_MAX;

enum class SymbolKind : uint8_t {
    Constant,         // const int N = 3;
    Variable,         // int a[2];
    Parameter,        // int f(int a[]) -> a
    Function,         // a function of the program
    RuntimeFunction,  // getint, putf, _sysy_starttime, ...: SysY's runtime library
};

// The runtime library's functions, by identity (a stage need not compare
// names): starttime and stoptime are the _sysy_starttime(line) and
// _sysy_stoptime(line) that the rewritten timing statements call, and
// also the starttime() and stoptime() without parameters that a call the
// rewrite leaves as written names (SemanticModel::timing_line gives the
// line to pass).
enum class RuntimeFunction : uint8_t {
    none,  // not one of the runtime library's
    getint,
    getch,
    getfloat,
    getarray,
    getfarray,
    putint,
    putch,
    putfloat,
    putarray,
    putfarray,
    putf,
    starttime,
    stoptime,
};

// A constant's or a global's initial values, flattened in row-major order
// (one for a scalar): kept as the elements that are not zero, with their
// indices, so that what the model holds grows with the initialiser as
// written, not with the array (`int a[2000000000];` holds no element).
class InitialValues {
public:
    struct Element {
        uint64_t index = 0;
        ConstantValue value;
    };
    InitialValues() = default;
    // `size` elements of `base` (int or float), all zero so far.
    InitialValues(uint64_t size, BaseType base) : size_(size), base_(base) {}

    // How many elements there are in all (1 for a scalar).
    uint64_t size() const { return size_; }
    BaseType base() const { return base_; }
    // The value of element `index` (any index below size()); a zero of the
    // base type for an element the initialiser leaves out.
    ConstantValue at(uint64_t index) const;
    // The elements that are not zero (+0 for a float), in index order.
    const std::vector<Element>& nonzero() const { return nonzero_; }
    // Every element, zeros filled: size() values. Ask only for an array
    // whose size the caller can afford.
    std::vector<ConstantValue> dense() const;

    // Sets element `index`, which is past every element set so far.
    void append(uint64_t index, ConstantValue value) {
        if (value.bits() != 0 || value.type() != base_) nonzero_.push_back({index, value});
    }
    size_t bytes() const { return nonzero_.capacity() * sizeof(Element); }

private:
    uint64_t size_ = 0;
    BaseType base_ = BaseType::Int;
    std::vector<Element> nonzero_;
};

// (The copies and moves the compiler writes for Symbol touch `initial`
// below; they are not a use of it.)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
struct Symbol {
    SymbolId id = no_id;
    SymbolKind kind = SymbolKind::Variable;
    // Which of the runtime library's functions it is (kind RuntimeFunction);
    // none for every other symbol.
    RuntimeFunction runtime = RuntimeFunction::none;
    std::string name;
    // An object's type (for a parameter `int a[][3]`: int[][3]); for a
    // function its result, a scalar type.
    Type type;
    // A function's parameters and result.
    Signature signature;
    ScopeId scope = no_id;
    // The declaring node: a ConstDef, VarDef, FuncFParam or FuncDef; null
    // for the runtime library's functions.
    const TreeNode* declaration = nullptr;
    // The name where it is declared, and the whole declaring node.
    SourceRange name_range;
    SourceRange range;
    // A use before this offset does not see it (the end of its declarator).
    uint32_t visible_from = 0;
    // A constant, or a global, with an initial value (has_initial): its
    // values flattened in row-major order (one for a scalar); no element
    // otherwise.
    InitialValues initial_values;
    // The same, every element with its zeros filled, for a symbol of at most
    // dense_initial_limit elements; empty for a bigger array (whose dense
    // copy would cost more than the program's text: ask initial_values).
    [[deprecated("use initial_values (at(), nonzero(), dense())")]] std::vector<ConstantValue> initial;
    static constexpr uint64_t dense_initial_limit = 32;
    bool has_initial = false;

    bool is_function() const { return kind == SymbolKind::Function || kind == SymbolKind::RuntimeFunction; }
    bool is_global() const;
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

struct Scope {
    enum class Kind : uint8_t { Runtime, Global, Function, Block };
    ScopeId id = no_id;
    ScopeId parent = no_id;
    Kind kind = Kind::Block;
    // What it covers: the file for the global scope; for a function, from
    // the end of its name to its closing brace (the parameters and the
    // outer block share it); a block with its braces.
    SourceRange range;
    const TreeNode* node = nullptr;  // the FuncDef or the Block; null for the first two
    std::vector<SymbolId> symbols;   // in declaration order
};

// A name in the text: where a symbol is declared, or used (an LVal, or the
// name of a call).
struct Occurrence {
    SourceRange range;  // the name alone
    SymbolId symbol = no_id;
    const TreeNode* node = nullptr;  // the LVal, the call's UnaryExp or the declaring node
    bool is_declaration = false;
};

// Where an int becomes a float or a float an int without a cast; and where
// a float is tested for its truth (Site::Truth), as clang's implicit casts
// to bool: the condition of an if or a while, an operand of &&, || or !.
// A truth test is no truncation: `to` is Int for the 0 or 1 it gives
// (float != 0), and it is listed apart (truth_conversions()), so that
// conversions() keeps the casts alone. An int's truth is the int itself
// and is not listed.
struct Conversion {
    enum class Site : uint8_t { Operand, Argument, Assignment, Initializer, Return, Truth };
    const TreeNode* expression = nullptr;  // the converted expression (an Exp, an operand, ...)
    BaseType from = BaseType::Int;
    BaseType to = BaseType::Float;
    Site site = Site::Operand;
};

// One expression of an initialiser and the element it sets, counted in
// row-major order over the flattened array (0 for a scalar).
struct InitializerElement {
    uint64_t index = 0;
    const TreeNode* expression = nullptr;  // an Exp or a ConstExp
};

class SemanticModel {
public:
    // ---- Symbols and scopes ----
    const std::vector<Symbol>& symbols() const { return symbols_; }
    const Symbol& symbol(SymbolId id) const { return symbols_[id]; }
    const std::vector<Scope>& scopes() const { return scopes_; }
    const Scope& scope(ScopeId id) const { return scopes_[id]; }
    // A global (or a runtime function) by its name.
    const Symbol* global(std::string_view name) const;
    // A runtime library function's symbol; null for none. For starttime
    // and stoptime, the _sysy_ one with the line as its parameter.
    const Symbol* runtime_function(RuntimeFunction function) const;
    // For a call of starttime or stoptime (the UnaryExp, or a node that
    // wraps it), the line that _sysy_starttime or _sysy_stoptime is to
    // receive: a rewritten statement's argument, or the line of the call
    // in the file as written; nullopt for any other node.
    std::optional<uint32_t> timing_line(const TreeNode& call) const;

    // ---- Names ----
    // The symbol an LVal or a call names (through wrappers); null when the
    // name is not declared or the node names nothing.
    const Symbol* declaration_of(const TreeNode& node) const;
    // The symbol a ConstDef, VarDef, FuncFParam or FuncDef declares.
    const Symbol* declared_by(const TreeNode& node) const;
    // Every name the program declares or uses, in source order (gathered on
    // the first query that needs them).
    const std::vector<Occurrence>& occurrences() const;
    // The name at `offset` (its first byte up to one past its last), or null.
    const Occurrence* occurrence_at(uint32_t offset) const;
    const Symbol* symbol_at(uint32_t offset) const;
    // A symbol's declaration and uses, in source order (for references and
    // rename).
    std::vector<Occurrence> occurrences_of(SymbolId symbol) const;
    // The uses alone: LVal and call nodes.
    std::vector<const TreeNode*> uses_of(SymbolId symbol) const;
    // The innermost scope around `offset`.
    ScopeId scope_at(uint32_t offset) const;
    // The names visible at `offset`, the innermost first, the shadowed ones
    // left out (for completion).
    std::vector<const Symbol*> visible_at(uint32_t offset) const;
    // What `name` would mean at `offset`.
    const Symbol* lookup(std::string_view name, uint32_t offset) const;

    // ---- Types, values, conversions ----
    // The type of an expression node (Exp, Cond, ConstExp, LVal, a level,
    // UnaryExp, PrimaryExp, Number); null for other nodes and for an
    // expression the checks rejected.
    const Type* type_of(const TreeNode& expression) const;
    // The value of a constant expression: one that folds (literals, constants,
    // constant array elements at constant subscripts, and operators on them).
    std::optional<ConstantValue> value_of(const TreeNode& expression) const;
    const std::vector<Conversion>& conversions() const { return conversions_; }
    // The conversion of `expression` itself, or null.
    const Conversion* conversion_of(const TreeNode& expression) const;
    // The floats tested for their truth, in the order of the checks, and
    // the test of `expression` itself, or null (Site::Truth, from Float).
    const std::vector<Conversion>& truth_conversions() const { return truth_conversions_; }
    const Conversion* truth_conversion_of(const TreeNode& expression) const;
    // The offset of a two-operand node's operator (`+` of `a + b`); no_id
    // for a node of one operand.
    uint32_t operator_offset(const TreeNode& node) const;

    // ---- Initialisers and strings ----
    // The initial values of a ConstDef or a global VarDef (its symbol's
    // `initial_values`), or null.
    const InitialValues* initial_values_of(const TreeNode& definition) const;
    // Its symbol's dense `initial` (empty for an array bigger than
    // Symbol::dense_initial_limit), or null.
    [[deprecated("use initial_values_of")]] const std::vector<ConstantValue>* initial_values(
        const TreeNode& definition) const;
    // Every expression of a definition's initialiser with the element it
    // sets (for any ConstDef or VarDef with one; locals included), or null.
    // A scalar's is its one expression, element 0, however many braces it
    // is in (`int x = {1};`).
    const std::vector<InitializerElement>* initializer_of(const TreeNode& definition) const;
    // A string literal's bytes, escapes decoded (the UnaryExp of the
    // literal), or null.
    const std::string* string_value(const TreeNode& node) const;

    // ---- Diagnostics ----
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }
    bool has_errors() const;

    // ---- Memory ----
    // Bytes of the tables keyed by node (the facts, their index and the
    // names' occurrences, as far as queries have built them), and how many
    // nodes they hold facts on.
    size_t side_table_bytes() const;
    size_t side_table_entries() const { return facts_.size(); }

private:
    friend class Analyzer;
    friend SemanticModel analyze(const CompUnit& tree, std::shared_ptr<const SourceFile> source,
                                 const AnalyzeOptions& options);
    std::shared_ptr<const SourceFile> source_;
    std::vector<Symbol> symbols_;
    std::vector<Scope> scopes_;
    std::vector<Type> types_;  // by id: int, float, void, string, then arrays
    SideTable facts_;
    ParenTable parens_;
    // Built by the first query that needs it, from the facts.
    struct Lazy {
        std::once_flag occurrences_built;
        std::vector<Occurrence> occurrences;
        // A scalar's initialiser, made when it is first asked for.
        std::mutex scalars_mutex;
        std::unordered_map<const TreeNode*, std::vector<InitializerElement>> scalars;
    };
    std::shared_ptr<Lazy> lazy_ = std::make_shared<Lazy>();
    bool facts_of(const TreeNode* real, NodeFacts& facts) const;
    // What resolve(node) gives, in a few steps however deep the parentheses.
    const TreeNode* resolved(const TreeNode& node) const;
    std::vector<Conversion> conversions_;
    std::vector<std::string> strings_;
    std::unordered_map<const TreeNode*, std::vector<InitializerElement>> initializers_;
    std::unordered_map<const TreeNode*, uint32_t> conversion_index_;
    std::vector<Conversion> truth_conversions_;
    std::unordered_map<const TreeNode*, uint32_t> truth_index_;
    std::vector<Diagnostic> diagnostics_;
    ScopeId global_scope_ = no_id;

public:
    // The node that holds the facts of `node`: through the nodes that only
    // wrap one child, to an LVal, a Number, a UnaryExp of a call, an operator
    // or a string, or a two-operand level; `node` itself for the rest.
    static const TreeNode* resolve(const TreeNode& node);
};

// Analyses a parsed program: names, types, values and the checks. `source`
// is the file the tree was parsed from. (Declared above.)
// The same for a parse result with a tree; an empty model without one.
SemanticModel analyze(const ParseResult& parsed, const AnalyzeOptions& options = {});

}  // namespace sysy

#endif
