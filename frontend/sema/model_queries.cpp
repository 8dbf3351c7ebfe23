// The model's queries: by node (through the wrappers and the
// parentheses), by offset, by name and by symbol.
#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "node_chain.h"
#include "semantic_model.h"

namespace sysy {

// Scope 0 is the runtime library's, so its functions count as global too.
bool Symbol::is_global() const { return scope <= 1; }

// Needs no model: the callback declines every parenthesis, so the walk relies on the tree alone. A
// chain without an end gives back the start.
const TreeNode* SemanticModel::resolve(const TreeNode& start) {
    const TreeNode* end = chain_end(&start, [](const PrimaryExp*, const TreeNode*&) { return false; });
    return end ? end : &start;
}

// Unlike resolve, this follows the parentheses recorded in parens_. The queries look facts up
// under the node it returns, so asking about a wrapper and asking about the expression inside give
// the same answer. It never returns null.
const TreeNode* SemanticModel::resolved(const TreeNode& start) const {
    const TreeNode* end = chain_end(&start, [this](const PrimaryExp* paren, const TreeNode*& target) {
        return parens_.find(paren, target);
    });
    return end ? end : &start;
}

// The program's globals are searched before the runtime scope, so a program function that has a
// runtime function's name is the one found. The bound check lets a model without scopes answer
// null.
const Symbol* SemanticModel::global(std::string_view name) const {
    for (ScopeId scope : {global_scope_, ScopeId(0)}) {
        if (scope >= scopes_.size()) continue;
        for (SymbolId id : scopes_[scope].symbols)
            if (symbols_[id].name == name) return &symbols_[id];
    }
    return nullptr;
}

const Symbol* SemanticModel::runtime_function(RuntimeFunction function) const {
    if (function == RuntimeFunction::none || scopes_.empty()) return nullptr;
    // The runtime scope holds them in the enumerators' order.
    const std::vector<SymbolId>& runtime = scopes_[0].symbols;
    // The enumerator after none is at index 0. The symbol's own runtime field is compared as well,
    // so a scope that is short or in another order gives null, not the wrong function.
    size_t at = size_t(function) - 1;
    return at < runtime.size() && symbols_[runtime[at]].runtime == function ? &symbols_[runtime[at]] : nullptr;
}

// The line comes from one of two places: the call's position in the source when the function takes
// no parameters, or the call's single int argument when it does. Nullopt covers other calls and a
// missing source or value.
std::optional<uint32_t> SemanticModel::timing_line(const TreeNode& call) const {
    const Symbol* s = declaration_of(call);
    if (!s || s->kind != SymbolKind::RuntimeFunction ||
        (s->runtime != RuntimeFunction::starttime && s->runtime != RuntimeFunction::stoptime))
        return std::nullopt;
    const auto* u = node_cast<UnaryExp>(resolved(call));
    if (!u) return std::nullopt;
    if (s->signature.parameters.empty()) {
        if (!source_) return std::nullopt;
        return source_->position(u->range.begin).line;
    }
    // The rewrite's argument, a literal.
    if (!u->funcRParams || u->funcRParams->expList.size() != 1) return std::nullopt;
    std::optional<ConstantValue> line = value_of(*u->funcRParams->expList.front());
    if (!line || line->is_float()) return std::nullopt;
    return static_cast<uint32_t>(line->as_int());
}

const Symbol* SemanticModel::declaration_of(const TreeNode& node) const {
    const TreeNode* real = resolved(node);
    const NodeFacts* facts = facts_.find(real);
    if (!facts || facts->symbol == no_id) return nullptr;
    // The symbol field has a second meaning: for a string literal it is an index into strings_, as
    // string_value reads it. Only LVals and calls may therefore go on to index symbols_; without
    // this test a string would be answered with an unrelated symbol.
    if (node_cast<LVal>(real) == nullptr) {
        auto* u = node_cast<UnaryExp>(real);
        if (!u || u->kind() != UnaryExp::Kind::Call) return nullptr;
    }
    return &symbols_[facts->symbol];
}

// The node is looked up as given, without resolved, since a definition is no wrapper. Null also
// when the definition has no symbol noted, so callers must test the result.
const Symbol* SemanticModel::declared_by(const TreeNode& node) const {
    if (!node_cast<ConstDef>(&node) && !node_cast<VarDef>(&node) &&
        !node_cast<FuncFParam>(&node) && !node_cast<FuncDef>(&node))
        return nullptr;
    const NodeFacts* facts = facts_.find(&node);
    return facts && facts->symbol != no_id ? &symbols_[facts->symbol] : nullptr;
}

// Built from the facts on the first request; call_once lets several threads ask at the same time
// and makes them wait for the one that builds. The list stays unchanged afterwards, so references
// and pointers into it remain usable while the model's lazy part lives.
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
                // The range covers the name alone: for a[1][2] it is just the a, not the
                // subscripts.
                found.push_back({{v->range.begin, v->range.begin + uint32_t(v->identifier.size())}, id, node, false});
                break;
            }
            case NodeKind::UnaryExp: {
                const auto* u = static_cast<const UnaryExp*>(node);
                // Other kinds of UnaryExp are passed over, as a string's symbol field is no symbol
                // id.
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
        // occurrence_at searches by binary search and needs the order by beginning; names with the
        // same beginning keep the order of their facts.
        std::stable_sort(found.begin(), found.end(),
                         [](const Occurrence& a, const Occurrence& b) { return a.range.begin < b.range.begin; });
    });
    return lazy_->occurrences;
}

// Fills a copy instead of returning a pointer, because an int literal may have no entry in facts_
// and its facts are then made up here from the node.
bool SemanticModel::facts_of(const TreeNode* real, NodeFacts& facts) const {
    if (const NodeFacts* found = facts_.find(real)) {
        facts = *found;
        return true;
    }
    // An int literal keeps its facts in itself.
    if (const auto* n = node_cast<Number>(real); n && n->type == TYPE_INT) {
        // Type id 0 is int, the first type of every model.
        facts.type = 0 | NodeFacts::has_value;
        facts.symbol = no_id;
        facts.value = ConstantValue::of_int(n->intNum).bits();
        return true;
    }
    return false;
}

const Occurrence* SemanticModel::occurrence_at(uint32_t offset) const {
    const std::vector<Occurrence>& occurrences_ = occurrences();
    // Finds the first name that begins after the offset, then steps back to the nearest one at or
    // before it. The end counts as inside, so for a name at 4 to 7 a cursor at 7, just behind it,
    // still hits; 8 does not.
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

// Among the scopes holding the offset, the one that begins last is the innermost, as scopes nest.
// With a function at 10 to 90 and a block at 20 to 40, offset 25 gives the block and 40 the
// function, since ends are exclusive. On equal beginnings the later scope in the list wins.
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

// Walks from the innermost scope outwards and keeps the first symbol of each name, so an inner
// declaration hides an outer one and the result is ordered from near to far.
std::vector<const Symbol*> SemanticModel::visible_at(uint32_t offset) const {
    std::vector<const Symbol*> found;
    std::unordered_set<std::string_view> seen;
    for (ScopeId s = scope_at(offset); s != no_id && s < scopes_.size(); s = scopes_[s].parent) {
        const auto& ids = scopes_[s].symbols;
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const Symbol& symbol = symbols_[*it];
            // This must come before the name is put in seen: an inner x visible from 50 must not
            // hide the outer x at offset 45. Symbols without a declaration node have no such
            // limit.
            if (symbol.declaration && symbol.visible_from > offset) continue;
            if (seen.insert(symbol.name).second) found.push_back(&symbol);
        }
    }
    return found;
}

// Relies on visible_at's order and names being unique there; each call builds the whole list,
// which matters when asking in a loop.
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
    // The type field also carries the has_value flag, which must be masked off before it can serve
    // as an index.
    return &types_[facts.type & NodeFacts::type_mask];
}

std::optional<ConstantValue> SemanticModel::value_of(const TreeNode& expression) const {
    NodeFacts facts;
    if (!facts_of(resolved(expression), facts) || facts.type == no_id || !(facts.type & NodeFacts::has_value))
        return std::nullopt;
    // The stored bits mean nothing without the type, so its base decides whether they are read as
    // a float or an int.
    return ConstantValue::from_bits(types_[facts.type & NodeFacts::type_mask].base, facts.value);
}

// The key is the resolved node, so the answer is the same through wrappers and parentheses. Null
// means no conversion was noted.
const Conversion* SemanticModel::conversion_of(const TreeNode& expression) const {
    auto found = conversion_index_.find(resolved(expression));
    return found == conversion_index_.end() ? nullptr : &conversions_[found->second];
}

// Truth tests have a table of their own, so an entry here neither replaces nor blocks one in
// conversion_of.
const Conversion* SemanticModel::truth_conversion_of(const TreeNode& expression) const {
    auto found = truth_index_.find(resolved(expression));
    return found == truth_index_.end() ? nullptr : &truth_conversions_[found->second];
}

// A node without a left operand only wraps the next level and has no operator, hence no_id. The
// node is taken as given: wrappers are not skipped, so the caller must pass the very node of the
// operation.
uint32_t SemanticModel::operator_offset(const TreeNode& node) const {
    if (auto* m = node_cast<MulExp>(&node)) return m->mulExp ? m->opOffset : no_id;
    if (auto* a = node_cast<AddExp>(&node)) return a->addExp ? a->opOffset : no_id;
    if (auto* r = node_cast<RelExp>(&node)) return r->relExp ? r->opOffset : no_id;
    if (auto* q = node_cast<EqExp>(&node)) return q->eqExp ? q->opOffset : no_id;
    if (auto* l = node_cast<LAndExp>(&node)) return l->lAndExp ? l->opOffset : no_id;
    if (auto* o = node_cast<LOrExp>(&node)) return o->lOrExp ? o->opOffset : no_id;
    return no_id;
}

// has_initial tells an object whose known values are all zero from one without known values; the
// latter gives null.
const InitialValues* SemanticModel::initial_values_of(const TreeNode& definition) const {
    const Symbol* s = declared_by(definition);
    return s && s->has_initial ? &s->initial_values : nullptr;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
const std::vector<ConstantValue>* SemanticModel::initial_values(const TreeNode& definition) const {
    const Symbol* s = declared_by(definition);
    return s && s->has_initial ? &s->initial : nullptr;
}
#pragma GCC diagnostic pop

// Only nonzero elements are stored, sorted by index as the binary search requires. With values at
// 2 and 5, index 3 lands on 5, does not match and gives zero in the base type. An index past the
// size also gives zero.
ConstantValue InitialValues::at(uint64_t index) const {
    auto it = std::lower_bound(nonzero_.begin(), nonzero_.end(), index,
                               [](const Element& e, uint64_t i) { return e.index < i; });
    if (it != nonzero_.end() && it->index == index) return it->value;
    return ConstantValue::of_int(0).converted(base_);
}

// Allocates every element, zeros included, so a large, mostly empty array costs its full size
// here; at answers for one element without that.
std::vector<ConstantValue> InitialValues::dense() const {
    std::vector<ConstantValue> values(size_t(size_), ConstantValue::of_int(0).converted(base_));
    for (const Element& e : nonzero_) values[size_t(e.index)] = e.value;
    return values;
}

namespace {

// The expression a scalar definition's initialiser gives it: the first in
// as many braces as there are, as the checks take it; null for none.
const TreeNode* scalar_initializer(const TreeNode& definition) {
    if (const auto* c = node_cast<ConstDef>(&definition)) {
        // A definition with dimensions gives null. Otherwise the loop takes the front of each
        // list: {{3, 4}} yields 3, and {} yields null.
        const ConstInitVal* v = c->constExpList.empty() ? c->constInitVal.get() : nullptr;
        while (v && !v->constExp) v = v->constInitValList.empty() ? nullptr : v->constInitValList.front().get();
        return v ? v->constExp.get() : nullptr;
    }
    if (const auto* d = node_cast<VarDef>(&definition)) {
        const InitVal* v = d->constExpList.empty() ? d->initVal.get() : nullptr;
        while (v && !v->exp) v = v->initValList.empty() ? nullptr : v->initValList.front().get();
        return v ? v->exp.get() : nullptr;
    }
    return nullptr;
}

}  // namespace

const std::vector<InitializerElement>* SemanticModel::initializer_of(const TreeNode& definition) const {
    auto found = initializers_.find(&definition);
    if (found != initializers_.end()) return &found->second;
    // A scalar's one element is not kept by the checks (most definitions
    // are scalars): it is read off the tree when asked for.
    const Symbol* s = declared_by(definition);
    // An array that reaches this point has no elements kept, so there is nothing to read off the
    // tree for it.
    if (!s || s->type.is_array() || s->type.base == BaseType::Void) return nullptr;
    const TreeNode* exp = scalar_initializer(definition);
    if (!exp) return nullptr;
    // Const queries from several threads may fill this cache, hence the lock. A vector is filled
    // once, with the scalar's expression at index 0, and later calls leave it as it is.
    std::lock_guard<std::mutex> lock(lazy_->scalars_mutex);
    std::vector<InitializerElement>& elements = lazy_->scalars[&definition];
    if (elements.empty()) elements.push_back({0, exp});
    return &elements;
}

const std::string* SemanticModel::string_value(const TreeNode& node) const {
    const TreeNode* real = resolved(node);
    auto* u = node_cast<UnaryExp>(real);
    if (!u || u->kind() != UnaryExp::Kind::String) return nullptr;
    const NodeFacts* facts = facts_.find(real);
    // For a string the symbol field is an index into strings_; one outside the table gives null.
    return facts && facts->symbol < strings_.size() ? &strings_[facts->symbol] : nullptr;
}

bool SemanticModel::has_errors() const {
    for (const auto& d : diagnostics_)
        if (d.severity == Severity::error) return true;
    return false;
}

// An estimate: each hash entry is counted as two pointers and 8 bytes, plus one pointer per
// bucket, and real allocators may differ. The occurrences add nothing until they are first asked
// for.
size_t SemanticModel::side_table_bytes() const {
    size_t bytes = facts_.bytes() + parens_.bytes();
    bytes += lazy_->occurrences.capacity() * sizeof(Occurrence);
    bytes += conversions_.capacity() * sizeof(Conversion) + conversion_index_.size() * (sizeof(void*) * 2 + 8) +
             conversion_index_.bucket_count() * sizeof(void*);
    bytes += truth_conversions_.capacity() * sizeof(Conversion) + truth_index_.size() * (sizeof(void*) * 2 + 8) +
             truth_index_.bucket_count() * sizeof(void*);
    {
        // initializer_of may be adding scalars on another thread while the size is read.
        std::lock_guard<std::mutex> lock(lazy_->scalars_mutex);
        bytes += lazy_->scalars.size() * (sizeof(InitializerElement) + sizeof(void*) * 4 + sizeof(std::vector<InitializerElement>));
    }
    for (const auto& [node, elements] : initializers_)
        bytes += elements.capacity() * sizeof(InitializerElement) + sizeof(void*) * 4 + sizeof(elements);
    return bytes;
}

}  // namespace sysy
