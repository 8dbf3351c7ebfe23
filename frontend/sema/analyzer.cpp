// The walk that fills a SemanticModel: one pass over the tree in source
// order, declaring names as their declarators end, typing and folding every
// expression on the way up, and reporting what C (and SysY, more strictly)
// rejects where clang reports it.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "deep_stack.h"
#include "frontend.h"
#include "jobs.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "string_literal.h"

namespace sysy {

namespace {

constexpr uint32_t t_int = 0, t_float = 1, t_void = 2, t_string = 3, t_error = no_id;

// The kind's wording with %0, %1, ... replaced by the arguments.
std::string format(DiagnosticKind kind, const std::vector<std::string>& args) {
    switch (args.size()) {
    case 0: return format_message(kind);
    case 1: return format_message(kind, {args[0]});
    default: return format_message(kind, {args[0], args[1]});
    }
}

// clang's limit for a typo's correction: a third of the name's length.
size_t edit_distance(std::string_view a, std::string_view b, size_t limit) {
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

ConstantOp mul_op(mulop op) { return op == OP_MUL ? ConstantOp::Mul : op == OP_DIV ? ConstantOp::Div : ConstantOp::Mod; }
ConstantOp add_op(addop op) { return op == OP_ADD ? ConstantOp::Add : ConstantOp::Sub; }
ConstantOp rel_op(relop op) {
    switch (op) {
    case OP_LE: return ConstantOp::Le;
    case OP_LT: return ConstantOp::Lt;
    case OP_GE: return ConstantOp::Ge;
    case OP_GT: return ConstantOp::Gt;
    case OP_EQU: return ConstantOp::Eq;
    case OP_NE: return ConstantOp::Ne;
    }
    return ConstantOp::Eq;
}

// The child a node that only wraps one child wraps (null when it is
// missing), or the node itself when it is no such wrapper.
const TreeNode* wrapped(const TreeNode* node) {
    switch (node->node_kind()) {
    case NodeKind::Exp: return static_cast<const Exp*>(node)->addExp.get();
    case NodeKind::ConstExp: return static_cast<const ConstExp*>(node)->addExp.get();
    case NodeKind::Cond: return static_cast<const Cond*>(node)->lOrExp.get();
    case NodeKind::LOrExp: {
        auto* o = static_cast<const LOrExp*>(node);
        return o->lOrExp ? node : o->lAndExp.get();
    }
    case NodeKind::LAndExp: {
        auto* a = static_cast<const LAndExp*>(node);
        return a->lAndExp ? node : a->eqExp.get();
    }
    case NodeKind::EqExp: {
        auto* q = static_cast<const EqExp*>(node);
        return q->eqExp ? node : q->relExp.get();
    }
    case NodeKind::RelExp: {
        auto* r = static_cast<const RelExp*>(node);
        return r->relExp ? node : r->addExp.get();
    }
    case NodeKind::AddExp: {
        auto* d = static_cast<const AddExp*>(node);
        return d->addExp ? node : d->mulExp.get();
    }
    case NodeKind::MulExp: {
        auto* m = static_cast<const MulExp*>(node);
        return m->mulExp ? node : m->unaryExp.get();
    }
    case NodeKind::UnaryExp: {
        auto* u = static_cast<const UnaryExp*>(node);
        return u->primaryExp ? u->primaryExp.get() : node;
    }
    case NodeKind::PrimaryExp: {
        auto* p = static_cast<const PrimaryExp*>(node);
        return p->exp ? static_cast<const TreeNode*>(p->exp.get())
               : p->lVal ? static_cast<const TreeNode*>(p->lVal.get())
                         : static_cast<const TreeNode*>(p->number.get());
    }
    default: return node;
    }
}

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

// Follows the wrappers from `start` to the node that holds its facts; null
// when a missing child ends the chain. `known(paren, target)` may say where
// a parenthesised expression leads (null: to a missing child), so that a
// nest of them is not walked again.
template <class Known> const TreeNode* chain_end(const TreeNode* start, Known&& known) {
    const TreeNode* node = start;
    for (;;) {
        if (node->node_kind() == NodeKind::PrimaryExp && static_cast<const PrimaryExp*>(node)->exp) {
            const TreeNode* target = nullptr;
            if (known(static_cast<const PrimaryExp*>(node), target)) return target;
        }
        const TreeNode* next = wrapped(node);
        if (next == node || !next) return next;
        node = next;
    }
}

// The names in scope and what each means now: one entry a name, kept when
// the name goes out of scope (its symbol then no_id), so that a block's
// names come and go without memory being taken or given back. Open
// addressing over the entries, a slot 4 bytes, at most half full.
class NameTable {
public:
    static uint32_t hash(std::string_view name) {
        uint32_t h = 2166136261u;  // FNV-1a
        for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
        return h;
    }
    // The entry of `name`, or none.
    uint32_t find(std::string_view name, uint32_t h) const {
        if (slots_.empty()) return none;
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            uint32_t e = slots_[i];
            if (e == none) return none;
            const Entry& entry = entries_[e];
            if (entry.hash == h && entry.key == name) return e;
        }
    }
    // The entry of `key` (a name that outlives the table), made if need be.
    uint32_t insert(std::string_view key, uint32_t h) {
        uint32_t e = find(key, h);
        return e != none ? e : add(key, h);
    }
    // The entry of `key`, which has none yet.
    uint32_t add(std::string_view key, uint32_t h) {
        if ((entries_.size() + 1) * 2 > slots_.size()) grow();
        const uint32_t e = uint32_t(entries_.size());
        entries_.push_back({key, h, no_id});
        place(e);
        return e;
    }
    // What an entry's name means now (set), or no_id (got).
    void set(uint32_t entry, SymbolId symbol) { entries_[entry].symbol = symbol; }
    SymbolId symbol(uint32_t entry) const { return entry == none ? no_id : entries_[entry].symbol; }
    // Every name with the symbol it means now.
    template <class F> void for_each_visible(F&& f) const {
        for (const Entry& e : entries_)
            if (e.symbol != no_id) f(e.key, e.symbol);
    }
    void reserve(size_t names) {
        entries_.reserve(names);
        while (slots_.size() < names * 2) grow();
    }
    static constexpr uint32_t none = UINT32_MAX;

private:
    struct Entry {
        std::string_view key;
        uint32_t hash;
        SymbolId symbol;
    };
    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;

    void place(uint32_t e) {
        size_t mask = slots_.size() - 1;
        size_t i = entries_[e].hash & mask;
        while (slots_[i] != none) i = (i + 1) & mask;
        slots_[i] = e;
    }
    void grow() {
        slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, none);
        for (uint32_t e = 0; e < entries_.size(); ++e) place(e);
    }
};

BaseType base_of(type_specifier t) {
    return t == TYPE_INT ? BaseType::Int : t == TYPE_FLOAT ? BaseType::Float : BaseType::Void;
}

}  // namespace

namespace {

// Threads for the analysis's rounds of work on several threads (the
// signatures, the bodies, putting the parts together), started once:
// starting threads anew for each round costs as much as a small round's
// work. A thread that cannot be had (no memory for its stack, a process
// limit) leaves its share to the calling thread.
class Crew {
public:
    explicit Crew(size_t size) : size_(std::max<size_t>(size, 1)) {
        for (size_t i = 1; i < size_; ++i) {
            try {
                threads_.emplace_back([this, i] { serve(i); });
            } catch (...) {
                break;
            }
        }
    }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    size_t size() const { return size_; }

    // Runs work(i) for each i below size(), 0 on the calling thread, and
    // returns when all are done; the first exception is thrown on then.
    template <class Work> void run(Work&& work) {
        std::vector<std::exception_ptr> failures(size_);
        std::function<void(size_t)> guarded = [&](size_t i) {
            try {
                work(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &guarded;
            pending_ = threads_.size();
            ++round_;
        }
        wake_.notify_all();
        guarded(0);
        for (size_t i = threads_.size() + 1; i < size_; ++i) guarded(i);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return pending_ == 0; });
            work_ = nullptr;
        }
        for (const auto& failure : failures)
            if (failure) std::rethrow_exception(failure);
    }

private:
    void serve(size_t i) {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void(size_t)>* work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
                work = work_;
            }
            (*work)(i);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0) done_.notify_one();
        }
    }

    const size_t size_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* work_ = nullptr;
    size_t pending_ = 0;
    uint64_t round_ = 0;
    bool stopping_ = false;
};

}  // namespace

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
            for (const FuncDef* f : defs_) functions_ahead_.insert(f->identifier, NameTable::hash(f->identifier));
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
    // The name after a type keyword (a function's, a parameter's).
    SourceRange name_after(const TreeNode& type) const { return name_at(skip_blank(type.range.end)); }
    // The end of a declarator's dimensions, or of its name.
    uint32_t declarator_end(SourceRange name, const HandleList<ConstExp>& dims) const {
        if (dims.empty()) return name.end;
        uint32_t at = skip_blank(dims.back()->range.end);
        return at < text_.size() && text_[at] == ']' ? at + 1 : at;
    }

    // ---- Diagnostics ----
    void report(DiagnosticKind kind, SourceRange where, std::vector<std::string> args = {}) {
        Diagnostic d(kind);
        d.message = format(kind, args);
        d.range = where;
        // A note belongs to the message before it.
        if (d.severity == Severity::note && !m_.diagnostics_.empty()) m_.diagnostics_.back().notes.push_back(std::move(d));
        else m_.diagnostics_.push_back(std::move(d));
    }
    void note_at(DiagnosticKind kind, const Symbol& s, std::vector<std::string> args = {}) {
        if (!s.declaration) return;  // the runtime library's have no place
        report(kind, s.name_range, std::move(args));
    }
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
        if (e.type == t_string) return "char *";
        return type(e.type).c_spelling();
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
    void leave() {
        const Scope& s = scope_ref(scope_);
        for (auto it = s.symbols.rbegin(); it != s.symbols.rend(); ++it) {
            size_t local = *it - symbol_base_;
            visible_.set(keys_[local], shadowed_[local]);
        }
        const ScopeId parent = s.parent;
        if (!locals_ && s.kind >= Scope::Kind::Function && s.id == scope_base_ + m_.scopes_.size() - 1) {
            // Nothing reads a body's symbols once its walk is done: the
            // scope and its symbols, the last made (its inner scopes went
            // before it), are given back, and the tables stay the size of
            // the deepest nest.
            const size_t count = s.symbols.size();
            m_.symbols_.resize(m_.symbols_.size() - count);
            shadowed_.resize(shadowed_.size() - count);
            keys_.resize(keys_.size() - count);
            m_.scopes_.pop_back();
        }
        scope_ = parent;
    }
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
    SymbolId declare(Symbol&& symbol, std::string_view key) {
        const uint32_t h = NameTable::hash(key);
        // Only this analyzer's own names can be in the current scope (a
        // worker's scopes are its functions').
        uint32_t entry = visible_.find(key, h);
        const SymbolId here = visible_.symbol(entry);
        if (const Symbol* previous = here == no_id ? nullptr : &sym(here); previous && previous->scope == scope_) {
            bool parameters = previous->kind == SymbolKind::Parameter && symbol.kind == SymbolKind::Parameter;
            bool different = previous->is_function() != symbol.is_function();
            report(parameters  ? DiagnosticKind::redefinition_parameter
                   : different ? DiagnosticKind::redefinition_different_kind
                               : DiagnosticKind::redefinition,
                   symbol.name_range, {symbol.name});
            note_at(parameters ? DiagnosticKind::note_previous_declaration : DiagnosticKind::note_previous_definition,
                    *previous);
            return no_id;
        }
        SymbolId id = SymbolId(symbol_base_ + m_.symbols_.size());
        symbol.id = id;
        symbol.scope = scope_;
        m_.symbols_.push_back(std::move(symbol));
        Symbol& s = m_.symbols_.back();
        if (entry == NameTable::none) entry = visible_.add(key, h);
        shadowed_.push_back(visible_.symbol(entry));
        keys_.push_back(entry);
        visible_.set(entry, id);
        scope_ref(scope_).symbols.push_back(id);
        if (s.declaration && facts_) {
            NodeFacts facts;
            facts.symbol = id;
            m_.facts_.add(s.declaration, facts);
        }
        return id;
    }
    // A name that is not declared: the message, with the closest visible
    // name when one is close enough.
    void undeclared(const std::string& name, SourceRange where, bool call) {
        if (call) {
            const NameTable& later = outer_ ? outer_->functions_ahead() : functions_ahead();
            if (later.find(name, NameTable::hash(name)) != NameTable::none) {
                report(DiagnosticKind::implicit_function_declaration, where, {name});
                return;
            }
        }
        const Symbol* best = nullptr;
        size_t limit = (name.size() + 2) / 3, best_distance = limit + 1;
        auto consider = [&](std::string_view candidate, const Symbol& s) {
            size_t d = edit_distance(name, candidate, limit);
            if (d < best_distance || (d == best_distance && best && candidate < best->name)) {
                best_distance = d;
                best = &s;
            }
        };
        visible_.for_each_visible([&](std::string_view candidate, SymbolId id) { consider(candidate, sym(id)); });
        if (outer_)
            outer_->visible_.for_each_visible([&](std::string_view candidate, SymbolId) {
                uint32_t h = NameTable::hash(candidate);
                if (visible_.symbol(visible_.find(candidate, h)) == no_id)
                    if (const Symbol* s = find(candidate, h)) consider(candidate, *s);
            });
        // clang's rule besides the limit: at least three letters per edit.
        if (best && best_distance <= limit && best_distance > 0 && name.size() / best_distance >= 3) {
            report(DiagnosticKind::undeclared_identifier_suggest, where, {name, best->name});
            note_at(DiagnosticKind::note_declared_here, *best, {best->name});
        } else {
            report(DiagnosticKind::undeclared_identifier, where, {name});
        }
    }

    void declare_runtime();

    // ---- Declarations ----
    void const_decl(const ConstDecl& decl);
    void var_decl(const VarDecl& decl, bool global);
    Type array_type(BaseType base, const HandleList<ConstExp>& dims, SourceRange name, bool global);
    bool dimension(const TreeNode& exp, Expr e, SourceRange name, bool global, int32_t& size);
    FunctionJob declare_function(const FuncDef& def);
    // A function's symbol and its parameters'; `alone`: only if that needs
    // nothing declared before it and reports nothing (no dimension but int
    // literals, no void parameter), which any thread may do; false if not.
    bool signature(const FuncDef& def, FunctionJob& job, Symbol& f, bool alone);
    FunctionJob declare_signature(FunctionJob job, Symbol f);
    void function_body(FunctionJob& job);
    void run_bodies(std::vector<FunctionJob>& jobs, Crew& crew);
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
    struct Joined {
        std::thread thread;
        void join() {
            if (thread.joinable()) thread.join();
        }
        ~Joined() { join(); }
    } prefault_;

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
    void fill(const Init& list, const Type& t, size_t level, uint32_t base, uint64_t size, Symbol& s,
              std::vector<InitializerElement>& elements, std::vector<ConstantValue>& values, bool& constant,
              bool constant_needed);
    bool element(const TreeNode* exp, BaseType to, uint32_t index, std::vector<InitializerElement>& elements,
                 std::vector<ConstantValue>& values, bool& constant, bool constant_needed);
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
        return deep([&] { return add(*e.addExp); });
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

// ---- The program ----

void Analyzer::declare_runtime() {
    struct Entry {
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
        {"getint", BaseType::Int, {}, {}, false},
        {"getch", BaseType::Int, {}, {}, false},
        {"getfloat", BaseType::Float, {}, {}, false},
        {"getarray", BaseType::Int, {array(BaseType::Int)}, {"a"}, false},
        {"getfarray", BaseType::Int, {array(BaseType::Float)}, {"a"}, false},
        {"putint", BaseType::Void, {i}, {"a"}, false},
        {"putch", BaseType::Void, {i}, {"a"}, false},
        {"putfloat", BaseType::Void, {f}, {"a"}, false},
        {"putarray", BaseType::Void, {i, array(BaseType::Int)}, {"n", "a"}, false},
        {"putfarray", BaseType::Void, {i, array(BaseType::Float)}, {"n", "a"}, false},
        {"putf", BaseType::Void, {s}, {"a"}, true},
        {"_sysy_starttime", BaseType::Void, {i}, {"lineno"}, false},
        {"_sysy_stoptime", BaseType::Void, {i}, {"lineno"}, false},
    };
    for (const auto& e : entries) {
        Symbol symbol;
        symbol.kind = SymbolKind::RuntimeFunction;
        symbol.name = e.name;
        symbol.type = Type::scalar(e.result);
        symbol.signature.result = e.result;
        symbol.signature.parameters = e.parameters;
        symbol.signature.parameter_names = e.names;
        symbol.signature.variadic = e.variadic;
        declare(std::move(symbol), e.name);
    }
}

namespace {

// Faults in the whole pages of [begin, end), storage reserved for a table
// about to fill, without changing what they hold (so also harmless if the
// table has moved meanwhile); where the system cannot, nothing happens.
void prefault_tail(const void* begin, const void* end) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t from = (uintptr_t(begin) + page - 1) / page * page, to = uintptr_t(end) / page * page;
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

}  // namespace

void Analyzer::run(const CompUnit& unit, unsigned threads) {
    if (threads == 0) {
        // The jobs setting: SYSY_JOBS forces threads on any program (so that
        // the tests reach them); by default a big program uses the cores.
        const Jobs setting = sysy::jobs();
        threads = setting.forced || text_.size() >= threads_pay ? setting.threads : 1;
        threads = affordable_threads(threads, text_.size());
    }
    // The threads start while this one goes over the top level.
    threads = unsigned(std::max<size_t>(1, std::min<size_t>(threads, unit.declDefList.size())));
    Crew crew(threads);
    // Guesses by size, so that the tables seldom grow while they fill.
    if (facts_) m_.facts_.reserve(text_.size() / 8);
    // One pass over the top level: its functions, and how many names it
    // declares (without the locals, all the program's table holds).
    std::vector<const FuncDef*>& defs = defs_;
    defs.reserve(unit.declDefList.size());
    size_t names = 64;
    for (size_t i = 0; i < unit.declDefList.size(); ++i) {
        const DeclDef& item = *unit.declDefList[i];
        if (const FuncDef* f = item.funcDef.get()) {
            defs.push_back(f);
            ++names;
        } else if (!locals_) {
            names += item.constDecl ? item.constDecl->constDefList.size() : item.varDecl ? item.varDecl->varDefList.size() : 0;
        }
    }
    if (locals_) names += text_.size() / 64;
    m_.symbols_.reserve(names);
    shadowed_.reserve(names);
    keys_.reserve(names);
    visible_.reserve(locals_ ? 256 : names);
    for (const Type& t : {Type::scalar(BaseType::Int), Type::scalar(BaseType::Float), Type::scalar(BaseType::Void),
                          Type::scalar(BaseType::String)})
        m_.types_.push_back(t);
    const size_t functions = defs.size();
    threads = unsigned(std::max<size_t>(1, std::min<size_t>(threads, functions)));
    // With threads for the bodies, one more faults in the pages the
    // program's symbols will fill (at the top level, and when the parts are
    // moved into place) while the work goes on.
    if (threads > 1) {
        try {
            prefault_.thread = std::thread(prefault_tail, m_.symbols_.data(), m_.symbols_.data() + m_.symbols_.capacity());
        } catch (const std::system_error&) {
        }
    }
    std::vector<FunctionJob> jobs;
    jobs.reserve(functions);
    // With threads, the signatures that need no globals are made on them
    // first; the top level, in order, then only declares them.
    struct Prepared {
        FunctionJob job;
        Symbol symbol;
        bool ready = false;
    };
    std::vector<Prepared> prepared(threads > 1 ? functions : 0);
    if (!prepared.empty()) {
        // In slices taken by the next thread free.
        const size_t slices = std::min(functions, crew.size() * 4);
        std::atomic<size_t> next_slice{0};
        crew.run([&](size_t) {
            for (size_t w; (w = next_slice.fetch_add(1, std::memory_order_relaxed)) < slices;)
                for (size_t k = functions * w / slices; k < functions * (w + 1) / slices; ++k)
                    prepared[k].ready = signature(*defs[k], prepared[k].job, prepared[k].symbol, true);
        });
    }
    size_t next_function = 0;
    enter(Scope::Kind::Runtime, {0, uint32_t(text_.size())}, nullptr);
    declare_runtime();
    enter(Scope::Kind::Global, {0, uint32_t(text_.size())}, nullptr);
    m_.global_scope_ = scope_;
    // The top level first, each function's body after all of it: a body
    // sees only the globals declared before its function, which the
    // function's own position says.
    const auto& items = unit.declDefList;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        if (item->constDecl) const_decl(*item->constDecl);
        else if (item->varDecl) var_decl(*item->varDecl, true);
        else if (item->funcDef) {
            const size_t k = next_function++;
            if (k < prepared.size() && prepared[k].ready)
                jobs.push_back(declare_signature(std::move(prepared[k].job), std::move(prepared[k].symbol)));
            else
                jobs.push_back(declare_function(*item->funcDef));
            jobs.back().diagnostics_before = m_.diagnostics_.size();
        }
    }
    std::vector<Prepared>().swap(prepared);
    run_bodies(jobs, crew);
    const Symbol* main = find("main");
    if (!main || main->kind != SymbolKind::Function) {
        report(DiagnosticKind::no_main, {0, 0});
    } else {
        const auto* def = static_cast<const FuncDef*>(main->declaration);
        if (main->signature.result != BaseType::Int) report(DiagnosticKind::main_not_int, def->defType->range);
        if (def->funcFParams && !def->funcFParams->funcFParamList.empty())
            report(DiagnosticKind::main_with_parameters, def->funcFParams->funcFParamList.front()->range);
    }
    leave();
    leave();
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
    if (size == 0) {
        report(DiagnosticKind::zero_array_size, exp.range);
        return false;
    }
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

void Analyzer::const_decl(const ConstDecl& decl) {
    BaseType b = base_of(decl.defType->type);
    for (const auto& def : decl.constDefList) {
        SourceRange name{def->range.begin, def->range.begin + uint32_t(def->identifier.size())};
        Symbol s;
        s.kind = SymbolKind::Constant;
        s.name = def->identifier;
        s.type = array_type(b, def->constExpList, name, scope_ == m_.global_scope_);
        s.declaration = def.get();
        s.name_range = name;
        s.range = def->range;
        s.visible_from = declarator_end(name, def->constExpList);
        if (b == BaseType::Void) report(DiagnosticKind::void_variable, name);
        bool global = scope_ == m_.global_scope_;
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
        SourceRange name{def->range.begin, def->range.begin + uint32_t(def->identifier.size())};
        Symbol s;
        s.kind = SymbolKind::Variable;
        s.name = def->identifier;
        s.type = array_type(b, def->constExpList, name, global);
        s.declaration = def.get();
        s.name_range = name;
        s.range = def->range;
        s.visible_from = declarator_end(name, def->constExpList);
        if (b == BaseType::Void) report(DiagnosticKind::void_variable, name);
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
            symbol.initial.assign(symbol.type.scalar_count(), ConstantValue::of_int(0).converted(b));
            symbol.has_initial = true;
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
                    if (!dimension(*d, expression(*d), name_after(*p->defType), false, size)) size = 1;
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

void Analyzer::merge(Analyzer& worker, const MergeBases& at) {
    // Moves what the worker made into the room kept for it, its own numbers
    // going on from the bases.
    SemanticModel& part = worker.m_;
    auto fix = [](uint32_t id, uint32_t base, uint32_t now) { return id == no_id || id < base ? id : id - base + now; };
    for (size_t i = 0; i < part.symbols_.size(); ++i) {
        Symbol& s = part.symbols_[i];
        s.id = fix(s.id, worker.symbol_base_, at.symbols);
        s.scope = fix(s.scope, worker.scope_base_, at.scopes);
        m_.symbols_[at.symbols + i] = std::move(s);
    }
    for (size_t i = 0; i < part.scopes_.size(); ++i) {
        Scope& s = part.scopes_[i];
        s.id = fix(s.id, worker.scope_base_, at.scopes);
        s.parent = fix(s.parent, worker.scope_base_, at.scopes);
        for (SymbolId& id : s.symbols) id = fix(id, worker.symbol_base_, at.symbols);
        m_.scopes_[at.scopes + i] = std::move(s);
    }
    for (size_t i = 0; i < part.facts_.size(); ++i) {
        NodeFacts f = part.facts_.facts(i);
        // A string literal's facts, and only those, have the string type,
        // and a string's index where the others have a symbol.
        uint32_t type = f.type & NodeFacts::type_mask;
        if (f.type != no_id) f.type = fix(type, worker.type_base_, at.types) | (f.type & NodeFacts::has_value);
        if (f.type != no_id && type == t_string) f.symbol = fix(f.symbol, worker.string_base_, at.strings);
        else f.symbol = fix(f.symbol, worker.symbol_base_, at.symbols);
        m_.facts_.set(at.facts + i, part.facts_.node(i), f);
    }
    // What is left is given back on this thread too.
    std::vector<Symbol>().swap(part.symbols_);
    std::vector<Scope>().swap(part.scopes_);
    part.facts_ = SideTable();
}

void Analyzer::run_bodies(std::vector<FunctionJob>& jobs, Crew& crew) {
    // A big program's function bodies on several threads, in runs of
    // functions in order; they see only the globals, which are all known.
    size_t count = jobs.size();
    const size_t threads = std::max<size_t>(1, std::min(crew.size(), count));
    // More runs than threads, each taken by the next thread free, so that a
    // thread held up (a long function, a busy machine) holds up little.
    const size_t runs = threads == 1 ? 1 : std::min<size_t>(count, size_t(threads) * 4);
    struct Worker {
        SemanticModel part;
        std::unique_ptr<Analyzer> analyzer;
        size_t first = 0, last = 0;
        uint64_t text = 0;  // the run's functions' text
        MergeBases at{};
    };
    std::vector<Worker> workers(runs);
    // Runs of about the same size of text.
    uint64_t total = 0;
    for (const auto& job : jobs) total += job.def->range.end - job.def->range.begin;
    size_t next = 0;
    uint64_t taken = 0;
    for (size_t w = 0; w < runs; ++w) {
        Worker& worker = workers[w];
        worker.first = next;
        const uint64_t start = taken, goal = total * (w + 1) / runs;
        while (next < count && (taken < goal || w + 1 == runs)) {
            taken += jobs[next].def->range.end - jobs[next].def->range.begin;
            ++next;
        }
        worker.last = next;
        worker.text = taken - start;
    }
    // Each run's analyzer is made by the thread that takes the run.
    auto start_run = [&](Worker& worker) {
        worker.analyzer = std::make_unique<Analyzer>(worker.part, SourceFile("", ""), facts_, locals_);
        Analyzer& a = *worker.analyzer;
        a.text_ = text_;
        a.outer_ = this;
        a.symbol_base_ = SymbolId(m_.symbols_.size());
        a.scope_base_ = ScopeId(m_.scopes_.size());
        a.type_base_ = uint32_t(m_.types_.size());
        a.string_base_ = uint32_t(m_.strings_.size());
        a.scope_ = m_.global_scope_;
        a.m_.global_scope_ = m_.global_scope_;
        // About what a run's text holds, so that its facts seldom move.
        if (facts_) a.m_.facts_.reserve(size_t(worker.text) / 8);
        // Without the locals, room for the deepest nest is enough.
        const size_t names = locals_ ? size_t(worker.text) / 64 + 16 : 256;
        a.m_.symbols_.reserve(names);
        a.shadowed_.reserve(names);
        a.keys_.reserve(names);
    };
    std::atomic<size_t> next_run{0};
    crew.run([&](size_t) {
        for (size_t w; (w = next_run.fetch_add(1, std::memory_order_relaxed)) < runs;) {
            Worker& worker = workers[w];
            start_run(worker);
            for (size_t j = worker.first; j < worker.last; ++j) {
                worker.analyzer->function_body(jobs[j]);
                worker.analyzer->job_ends_.push_back(worker.part.diagnostics_.size());
            }
        }
    });
    prefault_.join();
    // Each part's place in the program's tables, in the order of the runs:
    // the numbers one thread gives.
    MergeBases at{uint32_t(m_.symbols_.size()), uint32_t(m_.scopes_.size()), uint32_t(m_.types_.size()),
                  uint32_t(m_.strings_.size()), m_.facts_.size()};
    for (Worker& worker : workers) {
        worker.at = at;
        at.symbols += uint32_t(worker.part.symbols_.size());
        at.scopes += uint32_t(worker.part.scopes_.size());
        at.types += uint32_t(worker.part.types_.size());
        at.strings += uint32_t(worker.part.strings_.size());
        at.facts += worker.part.facts_.size();
        // The small tables here, in order.
        for (Type& t : worker.part.types_) m_.types_.push_back(std::move(t));
        for (std::string& t : worker.part.strings_) m_.strings_.push_back(std::move(t));
        m_.parens_.append(std::move(worker.part.parens_));
        for (const Conversion& c : worker.part.conversions_) {
            m_.conversion_index_.emplace(c.expression, uint32_t(m_.conversions_.size()));
            m_.conversions_.push_back(c);
        }
        for (auto& [def, elements] : worker.part.initializers_) m_.initializers_[def] = std::move(elements);
    }
    m_.symbols_.resize(at.symbols);
    m_.scopes_.resize(at.scopes);
    m_.facts_.resize(at.facts);
    // Each thread moves its share of the parts, if there is anything to move.
    bool moved = false;
    for (const Worker& worker : workers)
        moved |= !worker.part.symbols_.empty() || !worker.part.scopes_.empty() || worker.part.facts_.size() != 0;
    if (moved)
        crew.run([&](size_t t) {
            for (size_t w = t; w < runs; w += crew.size()) merge(*workers[w].analyzer, workers[w].at);
        });
    // The messages in the program's order: each body's after what came
    // before it at the top level.
    std::vector<Diagnostic> ordered;
    size_t from = 0, job = 0;
    for (Worker& worker : workers) {
        std::vector<Diagnostic>& theirs = worker.part.diagnostics_;
        size_t mine = 0;
        for (size_t end : worker.analyzer->job_ends_) {
            for (; from < jobs[job].diagnostics_before; ++from) ordered.push_back(std::move(m_.diagnostics_[from]));
            for (; mine < end; ++mine) ordered.push_back(std::move(theirs[mine]));
            ++job;
        }
    }
    for (; from < m_.diagnostics_.size(); ++from) ordered.push_back(std::move(m_.diagnostics_[from]));
    m_.diagnostics_ = std::move(ordered);
}

// ---- Initialisers ----

bool Analyzer::element(const TreeNode* exp, BaseType to, uint32_t index, std::vector<InitializerElement>& elements,
                       std::vector<ConstantValue>& values, bool& constant, bool constant_needed) {
    Expr e = init_expression(exp);
    elements.push_back({index, exp});
    if (!e.ok()) {
        constant = false;
        return false;
    }
    if (e.function != no_id || (!arithmetic(e) && e.type != t_string)) {
        if (e.type == t_void) report(DiagnosticKind::incompatible_initializer, exp->range, {type(to == BaseType::Int ? t_int : t_float).c_spelling(), "void"});
        else if (to == BaseType::Int) report(DiagnosticKind::pointer_to_int_initializer, exp->range, {"int", spell(e)});
        else report(DiagnosticKind::incompatible_initializer, exp->range, {"float", spell(e)});
        constant = false;
        return false;
    }
    if (e.type == t_string) {
        constant = false;
        return false;
    }
    convert(e, to, Conversion::Site::Initializer);
    if (!e.has_value) {
        if (constant && constant_needed) report(DiagnosticKind::not_constant_initializer, exp->range);
        constant = false;
        return false;
    }
    if (index < values.size()) values[index] = e.value;
    return true;
}

void Analyzer::fill(const Init& list, const Type& t, size_t level, uint32_t base, uint64_t size, Symbol& s,
                    std::vector<InitializerElement>& elements, std::vector<ConstantValue>& values, bool& constant,
                    bool constant_needed) {
    uint64_t pos = 0;
    const size_t n = t.dims.size();
    bool excess = false;
    for (const TreeNode* item : list.elements) {
        Init child = init_of(item);
        if (pos >= size) {
            if (!excess) report(DiagnosticKind::excess_array_elements, item->range);
            excess = true;
            // Still typed and checked, as clang does.
            int depth = 0;
            if (const TreeNode* e = first_expression(child, depth)) {
                std::vector<InitializerElement> ignored;
                std::vector<ConstantValue> none;
                bool c = false;
                element(e, t.base, 0, ignored, none, c, false);
            }
            continue;
        }
        if (child.exp) {
            element(child.exp, t.base, uint32_t(base + pos), elements, values, constant, constant_needed);
            ++pos;
            continue;
        }
        // A braced list: the largest sub-array that starts here.
        size_t k = level + 1;
        uint64_t sub = 1;
        for (; k < n; ++k) {
            sub = 1;
            for (size_t j = k; j < n; ++j) sub *= uint64_t(t.dims[j]);
            if (pos % sub == 0) break;
        }
        if (k >= n) {
            // Braces around one element.
            int depth = 0;
            report(child.elements.empty() ? DiagnosticKind::empty_scalar_initializer : DiagnosticKind::braces_around_scalar,
                   item->range);
            if (const TreeNode* e = first_expression(child, depth))
                element(e, t.base, uint32_t(base + pos), elements, values, constant, constant_needed);
            ++pos;
            continue;
        }
        fill(child, t, k, uint32_t(base + pos), sub, s, elements, values, constant, constant_needed);
        pos += sub;
    }
}

void Analyzer::initializer(Symbol& symbol, const TreeNode* def, const TreeNode* value, bool constant_needed, bool global) {
    if (!value) return;
    const Type& t = symbol.type;
    Init top = init_of(value);
    std::vector<InitializerElement> elements;
    std::vector<ConstantValue> values;
    bool constant = true;
    const bool keep_values = constant_needed || global;
    uint64_t count = t.scalar_count();
    if (keep_values) values.assign(count, ConstantValue::of_int(0).converted(t.base));
    if (!t.is_array()) {
        const TreeNode* exp = top.exp;
        if (!exp) {
            // `int x = {1};`: one expression in as many braces as it likes,
            // clang warns past the first pair.
            if (top.elements.empty()) {
                report(DiagnosticKind::empty_scalar_initializer, value->range);
                return;
            }
            Init first = init_of(top.elements.front());
            if (!first.exp) report(DiagnosticKind::too_many_braces, first.node->range);
            int depth = 0;
            exp = first_expression(first, depth);
            if (top.elements.size() > 1) report(DiagnosticKind::excess_scalar_elements, top.elements[1]->range);
            for (size_t k = 1; k < top.elements.size(); ++k) unanalysed(top.elements[k]);
            if (!exp) return;
        }
        // A scalar's one element needs no list of its own.
        scalar_elements_.clear();
        element(exp, t.base, 0, scalar_elements_, values, constant, constant_needed);
    } else if (top.exp) {
        report(DiagnosticKind::array_initializer_not_list, symbol.name_range);
        init_expression(top.exp);
        return;
    } else {
        fill(top, t, 0, 0, count, symbol, elements, values, constant, constant_needed);
        if (facts_) m_.initializers_[def] = std::move(elements);
    }
    if (keep_values && constant && symbol.id != no_id) {
        symbol.initial = std::move(values);
        symbol.has_initial = true;
    }
}

// ---- Statements ----

bool Analyzer::block_items(const HandleList<BlockItem>& items) {
    bool completes = true;
    for (const auto& item : items) {
        bool reached = completes;
        if (item->constDecl) const_decl(*item->constDecl);
        else if (item->varDecl) var_decl(*item->varDecl, false);
        else if (item->stmt) completes = statement(item->stmt.get()) && reached;
    }
    return completes;
}

bool Analyzer::statement(const Stmt* stmt) {
    if (!stmt) return true;
    bool completes = true;
    ensure_stack([&] {
        switch (stmt->kind()) {
        case Stmt::Kind::Exp: expression(*stmt->exp); break;
        case Stmt::Kind::Assign: assign(*stmt->assignStmt); break;
        case Stmt::Kind::Block:
            enter(Scope::Kind::Block, stmt->block->range, stmt->block.get());
            completes = block_items(stmt->block->blockItemList);
            leave();
            break;
        case Stmt::Kind::Select: {
            const SelectStmt& s = *stmt->selectStmt;
            Expr c;
            condition(*s.cond, c);
            bool then_completes = statement(s.ifStmt.get());
            bool else_completes = statement(s.elseStmt.get());
            if (c.has_value) completes = c.value.is_zero() ? else_completes : then_completes;
            else completes = then_completes || else_completes;
            break;
        }
        case Stmt::Kind::Iteration: {
            const IterationStmt& s = *stmt->iterationStmt;
            Expr c;
            condition(*s.cond, c);
            loops_.push_back(false);
            statement(s.stmt.get());
            bool broken = loops_.back();
            loops_.pop_back();
            completes = !(c.has_value && !c.value.is_zero()) || broken;
            break;
        }
        case Stmt::Kind::Break:
            if (loops_.empty()) report(DiagnosticKind::break_outside_loop, stmt->range);
            else loops_.back() = true;
            completes = false;
            break;
        case Stmt::Kind::Continue:
            if (loops_.empty()) report(DiagnosticKind::continue_outside_loop, stmt->range);
            completes = false;
            break;
        case Stmt::Kind::Return:
            ret(*stmt->returnStmt);
            completes = false;
            break;
        }
    });
    return completes;
}

void Analyzer::condition(const Cond& c, Expr& e) {
    e = cond(c);
    if (!e.ok()) return;
    if (!arithmetic(e)) {
        report(DiagnosticKind::non_scalar_condition, c.range, {spell(e)});
        e = Expr{};
    }
}

void Analyzer::assign(const AssignStmt& s) {
    Expr target = lval(*s.lVal);
    uint32_t equals = operator_at(*s.lVal);
    Expr value = expression(*s.exp);
    if (target.ok()) {
        const Symbol* sym = target.named == no_id ? nullptr : &this->sym(target.named);
        if (target.function != no_id) {
            report(DiagnosticKind::not_assignable, at(equals), {spell(target)});
            target = Expr{};
        } else if (type(target.type).is_array()) {
            report(DiagnosticKind::array_not_assignable, at(equals), {spell(target)});
            target = Expr{};
        } else if (sym && sym->kind == SymbolKind::Constant) {
            report(DiagnosticKind::assign_to_const, at(equals), {sym->name, sym->type.c_spelling(true)});
            note_at(DiagnosticKind::note_declared_const, *sym, {sym->name});
            target = Expr{};
        }
    }
    if (!target.ok() || !value.ok()) return;
    if (value.type == t_void) {
        report(DiagnosticKind::incompatible_assignment, s.exp->range, {spell(target), "void"});
    } else if (!arithmetic(value)) {
        if (value.type == t_string) return;
        if (base(target) == BaseType::Int)
            report(DiagnosticKind::pointer_to_int_assignment, s.exp->range, {spell(target), spell(value)});
        else report(DiagnosticKind::incompatible_assignment, s.exp->range, {spell(target), spell(value)});
    } else {
        convert(value, base(target), Conversion::Site::Assignment);
    }
}

void Analyzer::ret(const ReturnStmt& s) {
    saw_return_ = true;
    if (function_ == no_id) return;
    if (!s.exp) {
        if (current_result_ != BaseType::Void)
            report(DiagnosticKind::missing_return_value, s.range, {current_name_});
        return;
    }
    Expr value = expression(*s.exp);
    if (current_result_ == BaseType::Void) {
        report(DiagnosticKind::return_value_in_void, s.range, {current_name_});
        return;
    }
    if (!value.ok()) return;
    std::string result = current_result_ == BaseType::Int ? "int" : "float";
    if (value.type == t_void) {
        report(DiagnosticKind::incompatible_return, s.exp->range, {"void", result});
    } else if (!arithmetic(value)) {
        if (value.type == t_string) return;
        if (current_result_ == BaseType::Int)
            report(DiagnosticKind::pointer_to_int_return, s.exp->range, {spell(value), result});
        else report(DiagnosticKind::incompatible_return, s.exp->range, {spell(value), result});
    } else {
        convert(value, current_result_, Conversion::Site::Return);
    }
}

// ---- Expressions ----

Expr Analyzer::binary(const TreeNode& node, uint32_t at_op, Expr l, Expr r, ConstantOp op,
                      bool arithmetic_result) {
    if (!l.ok() || !r.ok()) return finish(node, Expr{});
    bool is_mod = op == ConstantOp::Mod;
    if (!arithmetic(l) || !arithmetic(r) ||
        (is_mod && (base(l) == BaseType::Float || base(r) == BaseType::Float))) {
        report(DiagnosticKind::invalid_operands, at(at_op), {spell(l), spell(r)});
        return finish(node, Expr{});
    }
    bool logical = op == ConstantOp::And || op == ConstantOp::Or;
    if (!logical) {
        // The usual arithmetic conversions: an int beside a float becomes one.
        if (base(l) == BaseType::Float) convert(r, BaseType::Float, Conversion::Site::Operand);
        else if (base(r) == BaseType::Float) convert(l, BaseType::Float, Conversion::Site::Operand);
    }
    Expr result;
    result.type = arithmetic_result ? l.type : t_int;
    if (l.has_value && r.has_value) {
        if ((op == ConstantOp::Div || op == ConstantOp::Mod) && !r.value.is_float() && r.value.is_zero()) {
            report(op == ConstantOp::Div ? DiagnosticKind::division_by_zero : DiagnosticKind::remainder_by_zero,
                   at(at_op));
            return finish(node, Expr{});
        } else if (op == ConstantOp::Div && r.value.is_float()) {
            result.value = ConstantValue::of_float(l.value.as_float() / r.value.as_float());
            result.has_value = true;
        } else {
            result.has_value = fold_binary(op, l.value, r.value, result.value);
        }
    } else if (logical && l.has_value && (op == ConstantOp::And ? l.value.is_zero() : !l.value.is_zero())) {
        result.value = ConstantValue::of_int(op == ConstantOp::Or);
        result.has_value = true;
    }
    return finish(node, result);
}

Expr Analyzer::lor(const LOrExp& e) {
    if (!e.lOrExp) return land(*e.lAndExp);
    return deep([&] {
        Expr l = lor(*e.lOrExp);
        Expr r = land(*e.lAndExp);
        return binary(e, e.opOffset, l, r, ConstantOp::Or, false);
    });
}
Expr Analyzer::land(const LAndExp& e) {
    if (!e.lAndExp) return eq(*e.eqExp);
    return deep([&] {
        Expr l = land(*e.lAndExp);
        Expr r = eq(*e.eqExp);
        return binary(e, e.opOffset, l, r, ConstantOp::And, false);
    });
}
Expr Analyzer::eq(const EqExp& e) {
    if (!e.eqExp) return rel(*e.relExp);
    return deep([&] {
        Expr l = eq(*e.eqExp);
        Expr r = rel(*e.relExp);
        return binary(e, e.opOffset, l, r, rel_op(e.op), false);
    });
}
Expr Analyzer::rel(const RelExp& e) {
    if (!e.relExp) return add(*e.addExp);
    return deep([&] {
        Expr l = rel(*e.relExp);
        Expr r = add(*e.addExp);
        return binary(e, e.opOffset, l, r, rel_op(e.op), false);
    });
}
Expr Analyzer::add(const AddExp& e) {
    if (!e.addExp) return mul(*e.mulExp);
    return deep([&] {
        Expr l = add(*e.addExp);
        Expr r = mul(*e.mulExp);
        return binary(e, e.opOffset, l, r, add_op(e.op), true);
    });
}
Expr Analyzer::mul(const MulExp& e) {
    if (!e.mulExp) return unary(*e.unaryExp);
    return deep([&] {
        Expr l = mul(*e.mulExp);
        Expr r = unary(*e.unaryExp);
        return binary(e, e.opOffset, l, r, mul_op(e.op), true);
    });
}

Expr Analyzer::unary(const UnaryExp& e) {
    switch (e.kind()) {
    case UnaryExp::Kind::Primary: return primary(*e.primaryExp);
    case UnaryExp::Kind::Call: return call(e);
    case UnaryExp::Kind::Unary:
        return deep([&] {
            Expr operand = unary(*e.unaryExp);
            if (!operand.ok()) return finish(e, Expr{});
            if (!arithmetic(operand)) {
                report(DiagnosticKind::invalid_unary_operand, e.unaryOp->range, {spell(operand)});
                return finish(e, Expr{});
            }
            ConstantOp op = e.unaryOp->op == OP_NEG ? ConstantOp::Neg : e.unaryOp->op == OP_NOT ? ConstantOp::Not : ConstantOp::Pos;
            Expr result;
            result.type = op == ConstantOp::Not ? t_int : operand.type;
            if (operand.has_value) {
                result.value = fold_unary(op, operand.value);
                result.has_value = true;
            }
            return finish(e, result);
        });
    case UnaryExp::Kind::String: {
        if (!format_argument_) report(DiagnosticKind::misplaced_string_literal, e.range);
        Expr result;
        result.type = t_string;
        result = finish(e, result, string_base_ + uint32_t(m_.strings_.size()));
        m_.strings_.push_back(decode_string_literal(e.stringConst));
        return result;
    }
    }
    return Expr{};
}

Expr Analyzer::primary(const PrimaryExp& e) {
    switch (e.kind()) {
    case PrimaryExp::Kind::Parenthesized:
        return deep([&] {
            Expr inner = expression(*e.exp);
            note_parentheses(e);
            return inner;
        });
    case PrimaryExp::Kind::LVal: return lval(*e.lVal);
    case PrimaryExp::Kind::Number: return number(*e.number);
    }
    return Expr{};
}

void Analyzer::note_parentheses(const PrimaryExp& paren) {
    if (!facts_) return;
    // The parentheses nearest inside, if the chain reaches any, are the last
    // ones noted: everything else noted since lies within them.
    m_.parens_.add(&paren, chain_end(&paren, [&](const PrimaryExp* inner, const TreeNode*& to) {
        if (inner == &paren || m_.parens_.last() != inner) return false;
        to = m_.parens_.last_target();
        return true;
    }));
}

void Analyzer::unanalysed(const TreeNode* node) {
    // Only the parentheses: what the checks pass over gets no facts, but a
    // query on it still finds its way in a few steps.
    struct Parens : RecursiveVisitor {
        Analyzer& analyzer;
        explicit Parens(Analyzer& a) : analyzer(a) {}
        void visitPrimaryExp(PrimaryExp& node) override {
            walk(node);
            if (node.exp) analyzer.note_parentheses(node);
        }
    } parens(*this);
    if (node && facts_) const_cast<TreeNode*>(node)->accept(parens);
}

Expr Analyzer::number(const Number& n) {
    Expr result;
    result.has_value = true;
    if (n.type == TYPE_FLOAT) {
        result.type = t_float;
        // As C reads the literal: rounded once, straight to float.
        std::string written(text_.substr(n.range.begin, n.range.end - n.range.begin));
        result.value = ConstantValue::of_float(written.empty() ? n.floatNum : std::strtof(written.c_str(), nullptr));
    } else {
        // An int literal's facts are the node's own: the queries read them there.
        result.type = t_int;
        result.value = ConstantValue::of_int(n.intNum);
        result.node = &n;
        return result;
    }
    return finish(n, result);
}

Expr Analyzer::lval(const LVal& v) {
    SourceRange name{v.range.begin, v.range.begin + uint32_t(v.identifier.size())};
    const Symbol* s = find(v.identifier);
    const size_t first = subscripts_.size();
    StackMark pop{subscripts_, first};
    bool subscripts_ok = true;
    for (const auto& index : v.expList) {
        Expr i = expression(*index);
        if (i.ok() && !(arithmetic(i) && base(i) == BaseType::Int)) {
            report(DiagnosticKind::array_subscript_not_integer, index->range);
            i = Expr{};
        }
        subscripts_ok &= i.ok();
        subscripts_.push_back(i);
    }
    if (!s) {
        undeclared(v.identifier, name, false);
        return finish(v, Expr{});
    }
    const SymbolId named = s->id;
    Expr result;
    result.named = named;
    if (s->is_function()) {
        if (!v.expList.empty()) {
            report(DiagnosticKind::not_subscriptable, at(skip_blank(name.end)));
            return finish(v, Expr{}, named);
        }
        result.type = t_int;  // not used: `function` says what it is
        result.function = s->id;
        return finish(v, result, named);
    }
    const Type& t = s->type;
    if (v.expList.size() > t.dims.size()) {
        uint32_t previous = t.dims.empty() ? name.end : v.expList[t.dims.size() - 1]->range.end;
        if (!t.dims.empty()) previous = skip_blank(previous) + 1;  // past its ']'
        report(DiagnosticKind::not_subscriptable, at(skip_blank(previous)));
        return finish(v, Expr{}, named);
    }
    if (!subscripts_ok) return finish(v, Expr{}, named);
    Type rest;
    rest.base = t.base;
    rest.dims.assign(t.dims.begin() + long(v.expList.size()), t.dims.end());
    rest.open_first = t.open_first && v.expList.empty();
    result.type = intern(rest);
    // A constant's element at constant subscripts is a constant.
    if (s->kind == SymbolKind::Constant && s->has_initial && rest.dims.empty()) {
        uint64_t index = 0;
        bool known = true;
        for (size_t k = 0; k < v.expList.size(); ++k) {
            const Expr& subscript = subscripts_[first + k];
            if (!subscript.has_value) {
                known = false;
                break;
            }
            int32_t i = subscript.value.as_int();
            if (i < 0 || i >= t.dims[k]) {
                known = false;
                break;
            }
            index = index * uint64_t(t.dims[k]) + uint64_t(i);
        }
        if (known && index < s->initial.size()) {
            result.has_value = true;
            result.value = s->initial[index];
        }
    }
    return finish(v, result, named);
}

Expr Analyzer::call(const UnaryExp& e) {
    SourceRange name = name_at(e.range.begin);
    const Symbol* s = find(e.identifier);
    const HandleList<Exp> none;
    const HandleList<Exp>& args = e.funcRParams ? e.funcRParams->expList : none;
    // The arguments' results, on a stack that nested calls share.
    const size_t first = arguments_.size();
    StackMark pop{arguments_, first};
    bool is_putf = s && s->kind == SymbolKind::RuntimeFunction && s->name == "putf";
    for (size_t i = 0; i < args.size(); ++i) {
        format_argument_ = is_putf && i == 0;
        Expr a = expression(*args[i]);
        format_argument_ = false;
        arguments_.push_back(a);
    }
    if (!s) {
        undeclared(e.identifier, name, true);
        return finish(e, Expr{});
    }
    const SymbolId named = s->id;
    if (!s->is_function()) {
        report(DiagnosticKind::not_a_function, name, {s->type.c_spelling()});
        return finish(e, Expr{}, named);
    }
    const Signature& sig = s->signature;
    Expr result;
    result.type = sig.result == BaseType::Int ? t_int : sig.result == BaseType::Float ? t_float : t_void;
    size_t wanted = sig.parameters.size();
    if (args.size() < wanted) {
        if (sig.variadic)
            report(DiagnosticKind::too_few_arguments_variadic, at(e.range.end - 1), {sig.parameter_names[args.size()]});
        else
            report(DiagnosticKind::too_few_arguments, at(e.range.end - 1),
                   {std::to_string(wanted), std::to_string(args.size())});
        note_at(DiagnosticKind::note_declared_here, *s, {s->name});
        return finish(e, result, named);
    }
    if (args.size() > wanted && !sig.variadic) {
        report(DiagnosticKind::too_many_arguments, args[wanted]->range,
               {std::to_string(wanted), std::to_string(args.size())});
        note_at(DiagnosticKind::note_declared_here, *s, {s->name});
        return finish(e, result, named);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        Expr& a = arguments_[first + i];
        if (!a.ok()) continue;
        SourceRange where = args[i]->range;
        if (i >= wanted) {
            // putf's further arguments: any value.
            if (a.type == t_void) report(DiagnosticKind::incomplete_variadic_argument, where, {"void"});
            continue;
        }
        const Type& p = sig.parameters[i];
        auto p_spelled = [&p]() -> std::string { return p.is_string() ? "char *" : p.c_spelling(); };
        bool bad = false;
        if (p.is_string()) {
            if (a.type != t_string) {
                report(arithmetic(a) && base(a) == BaseType::Int ? DiagnosticKind::int_to_pointer_argument
                                                                 : DiagnosticKind::incompatible_argument,
                       where, {spell(a), p_spelled()});
                bad = true;
            }
        } else if (a.type == t_string) {
            continue;  // reported where it stands
        } else if (!p.is_array()) {
            if (a.type == t_void) {
                report(DiagnosticKind::incompatible_argument, where, {"void", p_spelled()});
                bad = true;
            } else if (!arithmetic(a)) {
                report(p.base == BaseType::Int ? DiagnosticKind::pointer_to_int_argument : DiagnosticKind::incompatible_argument,
                       where, {spell(a), p_spelled()});
                bad = true;
            } else {
                convert(a, p.base, Conversion::Site::Argument);
            }
        } else {
            const Type& t = type(a.type);
            if (a.function != no_id || !t.is_array()) {
                report(arithmetic(a) && base(a) == BaseType::Int ? DiagnosticKind::int_to_pointer_argument
                                                                 : DiagnosticKind::incompatible_argument,
                       where, {spell(a), p_spelled()});
                bad = true;
            } else if (t.base != p.base || t.dims.size() != p.dims.size() ||
                       !std::equal(t.dims.begin() + 1, t.dims.end(), p.dims.begin() + 1)) {
                report(DiagnosticKind::incompatible_pointer_argument, where, {spell(a), p_spelled()});
                bad = true;
            }
        }
        if (bad && s->declaration) {
            const auto* def = static_cast<const FuncDef*>(s->declaration);
            const auto& param = def->funcFParams->funcFParamList[i];
            report(DiagnosticKind::note_parameter_here, name_after(*param->defType), {sig.parameter_names[i]});
        }
    }
    return finish(e, result, named);
}

// ---- The model's queries ----

bool Symbol::is_global() const { return scope <= 1; }

const TreeNode* SemanticModel::resolve(const TreeNode& start) {
    const TreeNode* end = chain_end(&start, [](const PrimaryExp*, const TreeNode*&) { return false; });
    return end ? end : &start;
}

const TreeNode* SemanticModel::resolved(const TreeNode& start) const {
    const TreeNode* end = chain_end(&start, [this](const PrimaryExp* paren, const TreeNode*& target) {
        return parens_.find(paren, target);
    });
    return end ? end : &start;
}

const Symbol* SemanticModel::global(std::string_view name) const {
    for (ScopeId scope : {global_scope_, ScopeId(0)}) {
        if (scope >= scopes_.size()) continue;
        for (SymbolId id : scopes_[scope].symbols)
            if (symbols_[id].name == name) return &symbols_[id];
    }
    return nullptr;
}

const Symbol* SemanticModel::declaration_of(const TreeNode& node) const {
    const TreeNode* real = resolved(node);
    const NodeFacts* facts = facts_.find(real);
    if (!facts || facts->symbol == no_id) return nullptr;
    if (node_cast<LVal>(real) == nullptr) {
        auto* u = node_cast<UnaryExp>(real);
        if (!u || u->kind() != UnaryExp::Kind::Call) return nullptr;
    }
    return &symbols_[facts->symbol];
}

const Symbol* SemanticModel::declared_by(const TreeNode& node) const {
    if (!node_cast<ConstDef>(&node) && !node_cast<VarDef>(&node) &&
        !node_cast<FuncFParam>(&node) && !node_cast<FuncDef>(&node))
        return nullptr;
    const NodeFacts* facts = facts_.find(&node);
    return facts && facts->symbol != no_id ? &symbols_[facts->symbol] : nullptr;
}

const std::vector<Occurrence>& SemanticModel::occurrences() const {
    std::call_once(lazy_->occurrences_built, [this] {
        std::vector<Occurrence>& found = lazy_->occurrences;
        std::string_view text = source_ ? std::string_view(source_->text()) : std::string_view();
        for (size_t i = 0; i < facts_.size(); ++i) {
            const TreeNode* node = facts_.node(i);
            SymbolId id = facts_.facts(i).symbol;
            if (id == no_id) continue;
            switch (node->node_kind()) {
            case NodeKind::LVal: {
                const auto* v = static_cast<const LVal*>(node);
                found.push_back({{v->range.begin, v->range.begin + uint32_t(v->identifier.size())}, id, node, false});
                break;
            }
            case NodeKind::UnaryExp: {
                const auto* u = static_cast<const UnaryExp*>(node);
                if (u->kind() != UnaryExp::Kind::Call) break;
                // The name as written: a timing call's is shorter than the one it calls.
                uint32_t end = u->range.begin;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                found.push_back({{u->range.begin, end}, id, node, false});
                break;
            }
            case NodeKind::ConstDef:
            case NodeKind::VarDef:
            case NodeKind::FuncFParam:
            case NodeKind::FuncDef:
                found.push_back({symbols_[id].name_range, id, node, true});
                break;
            default: break;
            }
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const Occurrence& a, const Occurrence& b) { return a.range.begin < b.range.begin; });
    });
    return lazy_->occurrences;
}

bool SemanticModel::facts_of(const TreeNode* real, NodeFacts& facts) const {
    if (const NodeFacts* found = facts_.find(real)) {
        facts = *found;
        return true;
    }
    // An int literal keeps its facts in itself.
    if (const auto* n = node_cast<Number>(real); n && n->type == TYPE_INT) {
        facts.type = 0 | NodeFacts::has_value;
        facts.symbol = no_id;
        facts.value = ConstantValue::of_int(n->intNum).bits();
        return true;
    }
    return false;
}

const Occurrence* SemanticModel::occurrence_at(uint32_t offset) const {
    const std::vector<Occurrence>& occurrences_ = occurrences();
    auto it = std::upper_bound(occurrences_.begin(), occurrences_.end(), offset,
                               [](uint32_t o, const Occurrence& a) { return o < a.range.begin; });
    while (it != occurrences_.begin()) {
        --it;
        if (offset <= it->range.end) return &*it;
        if (it->range.end < offset) break;
    }
    return nullptr;
}

const Symbol* SemanticModel::symbol_at(uint32_t offset) const {
    const Occurrence* o = occurrence_at(offset);
    return o ? &symbols_[o->symbol] : nullptr;
}

std::vector<Occurrence> SemanticModel::occurrences_of(SymbolId symbol) const {
    std::vector<Occurrence> found;
    for (const auto& o : occurrences())
        if (o.symbol == symbol) found.push_back(o);
    return found;
}

std::vector<const TreeNode*> SemanticModel::uses_of(SymbolId symbol) const {
    std::vector<const TreeNode*> found;
    for (const auto& o : occurrences())
        if (o.symbol == symbol && !o.is_declaration) found.push_back(o.node);
    return found;
}

ScopeId SemanticModel::scope_at(uint32_t offset) const {
    ScopeId best = global_scope_;
    for (const Scope& s : scopes_) {
        if (s.kind == Scope::Kind::Runtime || s.kind == Scope::Kind::Global) continue;
        if (s.range.begin <= offset && offset < s.range.end &&
            (best == global_scope_ || scopes_[best].range.begin <= s.range.begin))
            best = s.id;
    }
    return best;
}

std::vector<const Symbol*> SemanticModel::visible_at(uint32_t offset) const {
    std::vector<const Symbol*> found;
    std::unordered_set<std::string_view> seen;
    for (ScopeId s = scope_at(offset); s != no_id && s < scopes_.size(); s = scopes_[s].parent) {
        const auto& ids = scopes_[s].symbols;
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const Symbol& symbol = symbols_[*it];
            if (symbol.declaration && symbol.visible_from > offset) continue;
            if (seen.insert(symbol.name).second) found.push_back(&symbol);
        }
    }
    return found;
}

const Symbol* SemanticModel::lookup(std::string_view name, uint32_t offset) const {
    for (const Symbol* s : visible_at(offset))
        if (s->name == name) return s;
    return nullptr;
}

const Type* SemanticModel::type_of(const TreeNode& expression) const {
    const TreeNode* real = resolved(expression);
    NodeFacts facts;
    if (!facts_of(real, facts) || facts.type == no_id) return nullptr;
    if (facts.symbol != no_id && node_cast<LVal>(real) && symbols_[facts.symbol].is_function())
        return nullptr;  // a function named as a value has no object type
    return &types_[facts.type & NodeFacts::type_mask];
}

std::optional<ConstantValue> SemanticModel::value_of(const TreeNode& expression) const {
    NodeFacts facts;
    if (!facts_of(resolved(expression), facts) || facts.type == no_id || !(facts.type & NodeFacts::has_value))
        return std::nullopt;
    return ConstantValue::from_bits(types_[facts.type & NodeFacts::type_mask].base, facts.value);
}

const Conversion* SemanticModel::conversion_of(const TreeNode& expression) const {
    auto found = conversion_index_.find(resolved(expression));
    return found == conversion_index_.end() ? nullptr : &conversions_[found->second];
}

uint32_t SemanticModel::operator_offset(const TreeNode& node) const {
    if (auto* m = node_cast<MulExp>(&node)) return m->mulExp ? m->opOffset : no_id;
    if (auto* a = node_cast<AddExp>(&node)) return a->addExp ? a->opOffset : no_id;
    if (auto* r = node_cast<RelExp>(&node)) return r->relExp ? r->opOffset : no_id;
    if (auto* q = node_cast<EqExp>(&node)) return q->eqExp ? q->opOffset : no_id;
    if (auto* l = node_cast<LAndExp>(&node)) return l->lAndExp ? l->opOffset : no_id;
    if (auto* o = node_cast<LOrExp>(&node)) return o->lOrExp ? o->opOffset : no_id;
    return no_id;
}

const std::vector<ConstantValue>* SemanticModel::initial_values(const TreeNode& definition) const {
    const Symbol* s = declared_by(definition);
    return s && s->has_initial ? &s->initial : nullptr;
}

const std::vector<InitializerElement>* SemanticModel::initializer_of(const TreeNode& definition) const {
    auto found = initializers_.find(&definition);
    return found == initializers_.end() ? nullptr : &found->second;
}

const std::string* SemanticModel::string_value(const TreeNode& node) const {
    const TreeNode* real = resolved(node);
    auto* u = node_cast<UnaryExp>(real);
    if (!u || u->kind() != UnaryExp::Kind::String) return nullptr;
    const NodeFacts* facts = facts_.find(real);
    return facts && facts->symbol < strings_.size() ? &strings_[facts->symbol] : nullptr;
}

bool SemanticModel::has_errors() const {
    for (const auto& d : diagnostics_)
        if (d.severity == Severity::error) return true;
    return false;
}

size_t SemanticModel::side_table_bytes() const {
    size_t bytes = facts_.bytes() + parens_.bytes();
    bytes += lazy_->occurrences.capacity() * sizeof(Occurrence);
    bytes += conversions_.capacity() * sizeof(Conversion) + conversion_index_.size() * (sizeof(void*) * 2 + 8) +
             conversion_index_.bucket_count() * sizeof(void*);
    for (const auto& [node, elements] : initializers_)
        bytes += elements.capacity() * sizeof(InitializerElement) + sizeof(void*) * 4 + sizeof(elements);
    return bytes;
}

SemanticModel analyze(const CompUnit& tree, std::shared_ptr<const SourceFile> source, const AnalyzeOptions& options) {
    SemanticModel model;
    model.source_ = source;
    static const SourceFile empty("", "");
    Analyzer analyzer(model, source ? *source : empty, options.facts, options.locals);
    analyzer.run(tree, options.threads);
    model.parens_.build_index();
    return model;
}

SemanticModel analyze(const ParseResult& parsed, const AnalyzeOptions& options) {
    if (!parsed.tree) return SemanticModel();
    return analyze(*parsed.tree, parsed.source, options);
}

}  // namespace sysy
