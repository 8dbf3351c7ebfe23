// Names, from the semantic model: where a name is declared, where it is
// used, and renaming it where the new name means the same everywhere.
#include <algorithm>
#include <unordered_set>

#include "answers.h"
#include "recursive_visitor.h"

namespace sysy::server {

namespace {

// Converts a byte range to the client's units. Uses and declarations are all given under the
// analysed document's own uri.
void write_location_of(JsonWriter& out, const Analysis& analysis, SourceRange range, Encoding encoding) {
    write_location(out, analysis.uri, analysis.lines->position(range.begin, encoding),
                   analysis.lines->position(range.end, encoding));
}

// Where a scope's names are seen: from each one's declarator to the scope's end.
bool inside(const SemanticModel& model, ScopeId inner, ScopeId outer) {
    // Climbs the parents from `inner`, so a scope counts as inside itself; the climb ends where a
    // parent is no_id.
    for (ScopeId s = inner; s != no_id; s = model.scope(s).parent)
        if (s == outer) return true;
    return false;
}

// ASCII letters, digits and underscores, with no digit first: "x2" passes, "2x" and the empty
// string do not. Keywords pass as well, so write_rename() tests for them separately.
bool is_identifier(std::string_view name) {
    if (name.empty()) return false;
    auto head = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!head(name[0])) return false;
    for (char c : name)
        if (!head(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// Where on its line a name is, for a message: "3:5".
std::string place(const Analysis& analysis, uint32_t offset) {
    // Counts whole characters whatever encoding the client chose, since a person reads this. Lines
    // and columns start at 0 inside and at 1 in the message: {2, 4} becomes "3:5".
    Position p = analysis.lines->position(offset, Encoding::utf32);
    return std::to_string(p.line + 1) + ":" + std::to_string(p.character + 1);
}

// The LVals that the assignments within `node` write. One walk of the
// statements, not of the expressions (no assignment stands in one), serves
// every occurrence of a name, however many there are and however deep.
std::unordered_set<const TreeNode*> assigned_within(TreeNode& node) {
    struct Targets : RecursiveVisitor {
        std::unordered_set<const TreeNode*> found;
        void visitAssignStmt(::AssignStmt& s) override {
            if (s.lVal) found.insert(s.lVal.get());
        }
        void visitExp(::Exp&) override {}
        void visitCond(::Cond&) override {}
        void visitConstExp(::ConstExp&) override {}
    } targets;
    node.accept(targets);
    return std::move(targets.found);
}

}  // namespace

// The common first step of the answers below: position to byte offset, offset to occurrence,
// occurrence to symbol. Null when there is no model, no name at the position, or a name that was
// resolved to nothing. `name` is set only when a symbol is returned, to the range of the
// occurrence under the cursor and not of the declaration.
const Symbol* symbol_under(const Analysis& analysis, Position position, const ClientOptions& client,
                           SourceRange* name) {
    if (!analysis.model) return nullptr;
    uint32_t offset = analysis.lines->offset(position, client.encoding);
    const Occurrence* occurrence = analysis.model->occurrence_at(offset);
    if (!occurrence || occurrence->symbol == no_id) return nullptr;
    if (name) *name = occurrence->range;
    return &analysis.model->symbol(occurrence->symbol);
}

void write_definition(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out) {
    const Symbol* symbol = symbol_under(analysis, position, client, nullptr);
    // The runtime library's functions are declared in no file the client has.
    if (!symbol || !symbol->declaration) {
        out.Null();
        return;
    }
    write_location_of(out, analysis, symbol->name_range, client.encoding);
}

void write_references(const Analysis& analysis, Position position, bool with_declaration,
                      const ClientOptions& client, JsonWriter& out) {
    const Symbol* symbol = symbol_under(analysis, position, client, nullptr);
    out.StartArray();
    // A symbol is found only when there is a model, so the model can be used here without another
    // test. Without a symbol the answer is an empty array.
    if (symbol)
        for (const Occurrence& o : analysis.model->occurrences_of(symbol->id))
            if (with_declaration || !o.is_declaration) write_location_of(out, analysis, o.range, client.encoding);
    out.EndArray();
}

void write_highlights(const Analysis& analysis, Position position, const ClientOptions& client, JsonWriter& out) {
    const Symbol* symbol = symbol_under(analysis, position, client, nullptr);
    out.StartArray();
    if (symbol) {
        const std::vector<Occurrence> occurrences = analysis.model->occurrences_of(symbol->id);
        // The assignments that can write the name are those within its scope.
        std::unordered_set<const TreeNode*> written;
        const bool used = std::any_of(occurrences.begin(), occurrences.end(),
                                      [](const Occurrence& o) { return !o.is_declaration && node_cast<LVal>(o.node); });
        if (used && analysis.tree()) {
            const TreeNode* scope = analysis.model->scope(symbol->scope).node;
            written = assigned_within(scope ? const_cast<TreeNode&>(*scope) : *analysis.tree());
        }
        for (const Occurrence& o : occurrences) {
            out.StartObject();
            out.Key("range");
            write_range(out, analysis.lines->position(o.range.begin, client.encoding),
                        analysis.lines->position(o.range.end, client.encoding));
            out.Key("kind");
            const bool writes = o.is_declaration || written.count(o.node);
            out.Int(writes ? 3 : 2);  // DocumentHighlightKind: Write, Read
            out.EndObject();
        }
    }
    out.EndArray();
}

// Refuses by throwing, with the same first two tests as write_rename(), so that a client learns
// before asking for a new name that the rename cannot be done. Nothing is written before the tests
// have passed.
void write_prepare_rename(const Analysis& analysis, Position position, const ClientOptions& client,
                          JsonWriter& out) {
    SourceRange name;
    const Symbol* symbol = symbol_under(analysis, position, client, &name);
    if (!symbol) throw RequestFailed("there is no name here to rename");
    if (!symbol->declaration) throw RequestFailed("'" + symbol->name + "' is a function of the runtime library");
    out.StartObject();
    out.Key("range");
    write_range(out, analysis.lines->position(name.begin, client.encoding),
                analysis.lines->position(name.end, client.encoding));
    out.Key("placeholder");
    write_string(out, symbol->name);
    out.EndObject();
}

void write_rename(const Analysis& analysis, Position position, const std::string& new_name,
                  const ClientOptions& client, JsonWriter& out) {
    const Symbol* symbol = symbol_under(analysis, position, client, nullptr);
    if (!symbol) throw RequestFailed("there is no name here to rename");
    if (!symbol->declaration) throw RequestFailed("'" + symbol->name + "' is a function of the runtime library");
    if (is_keyword(new_name)) throw RequestFailed("'" + new_name + "' is a keyword");
    if (!is_identifier(new_name)) throw RequestFailed("'" + new_name + "' is not a name");
    const SemanticModel& model = *analysis.model;
    std::vector<Occurrence> renamed = model.occurrences_of(symbol->id);
    if (new_name != symbol->name) {
        // Another of that name in the same scope: two declarations of one name.
        for (SymbolId other : model.scope(symbol->scope).symbols) {
            const Symbol& s = model.symbol(other);
            if (s.id != symbol->id && s.name == new_name)
                throw RequestFailed("'" + new_name + "' is declared in the same scope already, at " +
                                    place(analysis, s.name_range.begin));
        }
        // A use of this one that the new name would find another for: one
        // of that name declared inside this one's scope, visible at the use,
        // hides it. (Those are found once, not looked up at every use.)
        std::vector<const Symbol*> nearer;
        for (const Symbol& other : model.symbols())
            if (other.name == new_name && other.id != symbol->id && other.declaration &&
                inside(model, other.scope, symbol->scope))
                nearer.push_back(&other);
        for (const Occurrence& o : renamed) {
            if (o.is_declaration) continue;
            for (const Symbol* found : nearer) {
                const SourceRange& where = model.scope(found->scope).range;
                if (o.range.begin >= found->visible_from && where.begin <= o.range.begin && o.range.begin < where.end)
                    throw RequestFailed("the use at " + place(analysis, o.range.begin) + " would mean the '" +
                                        new_name + "' declared at " + place(analysis, found->name_range.begin));
            }
        }
        // A use of another of that name that this one, renamed, would hide.
        const Scope& scope = model.scope(symbol->scope);
        for (const Symbol& other : model.symbols()) {
            if (other.name != new_name || other.id == symbol->id) continue;
            for (const Occurrence& o : model.occurrences_of(other.id)) {
                if (o.is_declaration) continue;
                // Inside the scope's range is inside the scope: scopes nest.
                bool seen = o.range.begin >= symbol->visible_from && o.range.begin >= scope.range.begin &&
                            o.range.begin < scope.range.end;
                if (seen && inside(model, symbol->scope, other.scope))
                    throw RequestFailed("the use of '" + new_name + "' at " + place(analysis, o.range.begin) +
                                        " would mean the renamed '" + symbol->name + "'");
            }
        }
    }
    out.StartObject();
    out.Key("changes");
    out.StartObject();
    out.Key(analysis.uri.c_str(), static_cast<rapidjson::SizeType>(analysis.uri.size()));
    out.StartArray();
    for (const Occurrence& o : renamed) {
        out.StartObject();
        out.Key("range");
        write_range(out, analysis.lines->position(o.range.begin, client.encoding),
                    analysis.lines->position(o.range.end, client.encoding));
        out.Key("newText");
        write_string(out, new_name);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    out.EndObject();
}

}  // namespace sysy::server
