// The analyzer's scopes and names: declaring a name in the current scope
// (or reporting its redefinition), leaving a scope, and a name that is not
// declared, with clang's suggestion of a close one; and its messages.
#include <algorithm>

#include "analyzer.h"
#include "c_library.h"

namespace sysy {

namespace {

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

}  // namespace

// ---- Diagnostics ----

void Analyzer::report(DiagnosticKind kind, SourceRange where, std::vector<std::string> args) {
    Diagnostic d(kind);
    d.message = format(kind, args);
    d.range = where;
    // A note belongs to the message before it.
    if (d.severity == Severity::note && !m_.diagnostics_.empty()) m_.diagnostics_.back().notes.push_back(std::move(d));
    else m_.diagnostics_.push_back(std::move(d));
}
void Analyzer::note_at(DiagnosticKind kind, const Symbol& s, std::vector<std::string> args) {
    if (!s.declaration) return;  // the runtime library's have no place
    report(kind, s.name_range, std::move(args));
}

void Analyzer::note_function(const Symbol& s, SourceRange call) {
    if (s.declaration || s.kind != SymbolKind::RuntimeFunction) {
        note_at(DiagnosticKind::note_declared_here, s, {s.name});
        return;
    }
    const Signature& sig = s.signature;
    std::string text = std::string(Type::scalar(sig.result).spelling()) + " " + s.name + "(";
    for (size_t i = 0; i < sig.parameters.size(); ++i) {
        const Type& p = sig.parameters[i];
        const std::string name = i < sig.parameter_names.size() ? sig.parameter_names[i] : "";
        if (i) text += ", ";
        if (p.is_string()) {
            text += "<format>";  // a string literal, as hover shows it
            continue;
        }
        // `int a[]`: the dimensions after the name, as a parameter is written.
        const std::string spelled = p.spelling();
        const size_t bracket = spelled.find('[');
        text += bracket == std::string::npos ? spelled + " " + name
                                             : spelled.substr(0, bracket) + " " + name + spelled.substr(bracket);
    }
    if (sig.variadic) text += ", ...";
    report(DiagnosticKind::note_runtime_function, call, {s.name, text + ")"});
}

// ---- Scopes and symbols ----

void Analyzer::leave() {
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

SymbolId Analyzer::declare(Symbol&& symbol, std::string_view key) {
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

void Analyzer::undeclared(const std::string& name, SourceRange where, bool call) {
    if (call) {
        const NameTable& later = outer_ ? outer_->functions_ahead() : functions_ahead();
        const uint32_t entry = later.find(name, NameTable::hash(name));
        if (entry != NameTable::none) {
            report(DiagnosticKind::implicit_function_declaration, where, {name});
            const auto& defs = outer_ ? outer_->defs_ : defs_;
            const uint32_t k = later.symbol(entry);
            if (k < defs.size()) report(DiagnosticKind::note_defined_here, name_after(*defs[k]->defType), {name});
            return;
        }
    }
    if (call) {
        // C's library, where SysY's runtime has its own.
        if (std::string_view runtime = runtime_instead(name); !runtime.empty()) {
            report(DiagnosticKind::undeclared_identifier_suggest, where, {name, std::string(runtime)});
            // One name for another: the parse is the same, so it holds.
            m_.diagnostics_.back().fixits.push_back({where, std::string(runtime), true});
            return;
        }
        if (c_formatted_input(name)) {
            report(DiagnosticKind::c_formatted_input, where, {name});
            return;
        }
    } else if (std::string_view value = truth_value(name); !value.empty()) {
        report(DiagnosticKind::c_truth_value, where, {name, std::string(value)});
        // A number for a name in an expression: the parse is the same.
        m_.diagnostics_.back().fixits.push_back({where, std::string(value), true});
        return;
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

}  // namespace sysy
