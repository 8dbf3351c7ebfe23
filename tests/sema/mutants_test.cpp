// Semantic mutants of the corpus: seeded picks of corpus programs, each
// given one semantic error of a kind (the eight a new user tries first, and
// the cases where SysY is stricter than C), which the model must report as
// an error on the line the mutation touched. Where clang is installed, it
// must see each of the first eight kinds too (as an error or a warning) on
// that line, in the program as C behind a prelude of the runtime library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "all_nodes.h"
#include "test_support.h"

namespace {

// The ranges in parsed and model are offsets into text, the same string that was parsed, so a
// mutation can cut and splice text by a node's range directly.
struct Program {
    std::string name;
    std::string text;
    sysy::ParseResult parsed;
    sysy::SemanticModel model;
};

// The text is the whole program after the edit. The line is worked out from the original's
// offsets, which holds because no mutation adds or removes a newline before the place it reports.
struct Mutant {
    std::string text;
    uint32_t line = 0;  // where the error must be reported
};

// Walks the whole tree and keeps the nodes that cast to T, in the order of the walk. The pointers
// lead into p's tree, so they must not outlive p.
template <class T> std::vector<const T*> nodes_of(const Program& p) {
    testing_support::AllNodes all;
    p.parsed.tree->accept(all);
    std::vector<const T*> found;
    for (TreeNode* n : all.nodes)
        if (auto* t = node_cast<T>(n)) found.push_back(t);
    return found;
}

// The offset must be one into p.text. An offset into a mutated string would be looked up in the
// wrong source.
uint32_t line_of(const Program& p, uint32_t offset) { return p.parsed.source->position(offset).line; }

// The range is half-open: its end is the first character kept. With {0, 1} and "c", "a = b;"
// becomes "c = b;". A range whose begin equals its end removes nothing and so inserts.
std::string replaced(const std::string& text, SourceRange range, const std::string& with) {
    return text.substr(0, range.begin) + with + text.substr(range.end);
}

// Returns null for an empty list, which also keeps the modulo from dividing by zero; callers turn
// the null into "no mutant". The raw generator with a modulo gives the same picks with any
// standard library, which the standard's distributions do not promise.
template <class T> const T* choose(std::mt19937& random, const std::vector<const T*>& from) {
    if (from.empty()) return nullptr;
    return from[random() % from.size()];
}

// The offset just after a function body's opening brace.
uint32_t body_start(const FuncDef& f) { return f.block->range.begin + 1; }

using Mutation = std::function<std::optional<Mutant>(const Program&, std::mt19937&)>;

// A mutate function returns nullopt when the program it is handed offers no place for the error.
// The test then tries another program.
struct Kind {
    const char* name;
    bool clang_sees_it;  // one of the eight kinds C rejects or warns about
    Mutation mutate;
};

// Inserts `code` just after the opening brace of a randomly chosen function.
std::optional<Mutant> insert_in_function(const Program& p, std::mt19937& random, const std::string& code) {
    const FuncDef* f = choose(random, nodes_of<FuncDef>(p));
    // Checked before body_start, which follows the block pointer.
    if (!f || !f->block) return std::nullopt;
    uint32_t at = body_start(*f);
    // The spaces keep the inserted code apart from its neighbours, and with no newline added it
    // stays on the brace's line. When the brace ends its line, the offset is that of the newline
    // itself, which still belongs to the same line.
    return Mutant{p.text.substr(0, at) + " " + code + " " + p.text.substr(at), line_of(p, at)};
}

// Built once, on the first call. The order matters for reproducing a run: the kinds draw from one
// generator in turn, so a kind added in the middle changes the picks of those after it.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"undeclared name", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             const LVal* v = choose(random, nodes_of<LVal>(p));
             if (!v) return std::nullopt;
             // Covers the identifier alone, so subscripts survive: a[i] becomes a_undeclared[i].
             SourceRange name{v->range.begin, v->range.begin + uint32_t(v->identifier.size())};
             return Mutant{replaced(p.text, name, v->identifier + "_undeclared"), line_of(p, v->range.begin)};
         }},
        {"redeclaration", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             // A declaration written twice, the copy right after it.
             std::vector<const VarDecl*> decls;
             // Declarations on one line only. The copy starts where the original ends, so for
             // "int" and "a;" on two lines the second a would land one line below the line
             // reported.
             for (const VarDecl* d : nodes_of<VarDecl>(p))
                 if (p.text.substr(d->range.begin, d->range.end - d->range.begin).find('\n') == std::string::npos)
                     decls.push_back(d);
             const VarDecl* d = choose(random, decls);
             if (!d) return std::nullopt;
             std::string copy = " " + p.text.substr(d->range.begin, d->range.end - d->range.begin);
             return Mutant{p.text.substr(0, d->range.end) + copy + p.text.substr(d->range.end),
                           line_of(p, d->range.end)};
         }},
        {"wrong number of arguments", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             // putf is variadic, so a changed count need not be an error. The _sysy_ names are
             // what the prelude's timing macros expand to, with an argument that the call as
             // written does not show.
             std::vector<const UnaryExp*> calls;
             for (const UnaryExp* u : nodes_of<UnaryExp>(p))
                 if (u->kind() == UnaryExp::Kind::Call && u->identifier != "putf" &&
                     u->identifier.rfind("_sysy_", 0) != 0)
                     calls.push_back(u);
             const UnaryExp* call = choose(random, calls);
             if (!call) return std::nullopt;
             // The range ends one past the closing parenthesis, so this is the offset of the
             // parenthesis itself, and text put there falls inside the call.
             uint32_t close = call->range.end - 1;
             // f(a) becomes f(a, 1), and f() becomes f(1, 2).
             std::string extra = call->funcRParams ? ", 1" : "1, 2";
             if (call->funcRParams && random() % 2) {
                 // one fewer: drop the last argument
                 const auto& args = call->funcRParams->expList;
                 // With several arguments the cut starts at the end of the last but one, so the
                 // comma goes too: f(a, b) becomes f(a). With a single argument it starts at that
                 // argument, and f(a) becomes f().
                 uint32_t from = args.size() > 1 ? args[args.size() - 2]->range.end : args[0]->range.begin;
                 // clang's place: the closing parenthesis (of a call that may span lines)
                 return Mutant{replaced(p.text, {from, close}, ""), line_of(p, from)};
             }
             return Mutant{p.text.substr(0, close) + extra + p.text.substr(close), line_of(p, close)};
         }},
        {"assignment to a constant", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             const AssignStmt* s = choose(random, nodes_of<AssignStmt>(p));
             if (!s) return std::nullopt;
             // A constant visible there takes the target's place, or a new one.
             std::vector<std::string> constants;
             // Scalars only: a constant array as the target would be wrong for a second reason,
             // its type.
             for (const sysy::Symbol* v : p.model.visible_at(s->range.begin))
                 if (v->kind == sysy::SymbolKind::Constant && v->type.dims.empty()) constants.push_back(v->name);
             // The whole target goes, subscripts included: with a constant N in scope, a[i] = 3
             // becomes N = 3.
             SourceRange target = s->lVal->range;
             if (!constants.empty())
                 return Mutant{replaced(p.text, target, constants[random() % constants.size()]),
                               line_of(p, s->range.begin)};
             // An empty range, so the block goes in before the statement, which is itself kept.
             // The braces confine c_mutant to that block, where it cannot clash with the program's
             // own names.
             return Mutant{replaced(p.text, {s->range.begin, s->range.begin},
                                    "{ const int c_mutant = 1; c_mutant = 2; } "),
                           line_of(p, s->range.begin)};
         }},
        {"break outside a loop", true,
         [](const Program& p, std::mt19937& random) { return insert_in_function(p, random, "break;"); }},
        {"value from a void function", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             std::vector<const FuncDef*> voids;
             for (const FuncDef* f : nodes_of<FuncDef>(p))
                 if (f->defType->type == TYPE_VOID) voids.push_back(f);
             const FuncDef* f = choose(random, voids);
             if (!f) return std::nullopt;
             uint32_t at = body_start(*f);
             // The return becomes the first statement of the body, on the line of the opening
             // brace.
             return Mutant{p.text.substr(0, at) + " return 1; " + p.text.substr(at), line_of(p, at)};
         }},
        {"non-constant global array size", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             std::vector<const VarDef*> arrays;
             // Walks the top-level items instead of using nodes_of, which would bring in local
             // arrays as well.
             for (const auto& d : p.parsed.tree->declDefList)
                 if (d->varDecl)
                     for (const auto& v : d->varDecl->varDefList)
                         if (!v->constExpList.empty()) arrays.push_back(v.get());
             const VarDef* v = choose(random, arrays);
             if (!v) return std::nullopt;
             // A variable declared on the first line takes the first size's place.
             std::string text = replaced(p.text, v->constExpList[0]->range, "n_mutant");
             // The added declaration holds no newline, so although it moves each later offset by
             // 18 characters, the line taken from the original is still right.
             return Mutant{"int n_mutant = 4; " + text, line_of(p, v->range.begin)};
         }},
        {"array used as a scalar", true,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             // An element read in arithmetic (not an argument): its subscripts dropped.
             std::set<const TreeNode*> arguments;
             // Holds the node each argument resolves to, to be compared by address with the LVals
             // below. An element passed directly, as in f(a[i]), is thus left out: without its
             // subscript it would be an array passed as an argument, which is another kind of
             // mutant.
             for (const FuncRParams* r : nodes_of<FuncRParams>(p))
                 for (const auto& e : r->expList) arguments.insert(sysy::SemanticModel::resolve(*e));
             std::vector<const LVal*> elements;
             for (const LVal* v : nodes_of<LVal>(p)) {
                 const sysy::Type* t = p.model.type_of(*v);
                 // Asks for a full set of subscripts: for int m[2][3], m[1][2] qualifies, while
                 // m[1] still has a dimension left and does not. A node the model has no type for
                 // is passed over.
                 if (!v->expList.empty() && t && t->dims.empty() && !arguments.count(v)) elements.push_back(v);
             }
             const LVal* v = choose(random, elements);
             if (!v) return std::nullopt;
             return Mutant{replaced(p.text, v->range, v->identifier), line_of(p, v->range.begin)};
         }},
        // SysY's stricter cases.
        {"call before the declaration", false,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             // A call whose callee becomes a function defined further down.
             std::vector<std::pair<const UnaryExp*, const FuncDef*>> found;
             auto functions = nodes_of<FuncDef>(p);
             for (const UnaryExp* u : nodes_of<UnaryExp>(p)) {
                 // The replaced name is measured by the identifier's length, so the identifier has
                 // to be spelled as it is in the source.
                 if (u->kind() != UnaryExp::Kind::Call || u->identifier.rfind("_sysy_", 0) == 0) continue;
                 // Pairs the call with each function that begins after it. A call with two later
                 // functions gives two pairs, so calls near the top of a program are picked more
                 // often. The enclosing function starts before the call and never qualifies.
                 for (const FuncDef* f : functions)
                     if (f->range.begin > u->range.end && f->identifier != "main") found.push_back({u, f});
             }
             if (found.empty()) return std::nullopt;
             auto [call, later] = found[random() % found.size()];
             SourceRange name{call->range.begin, call->range.begin + uint32_t(call->identifier.size())};
             return Mutant{replaced(p.text, name, later->identifier), line_of(p, call->range.begin)};
         }},
        {"two definitions of a global", false,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             std::vector<const VarDecl*> globals;
             for (const auto& d : p.parsed.tree->declDefList)
                 if (d->varDecl) globals.push_back(d->varDecl.get());
             const VarDecl* d = choose(random, globals);
             if (!d) return std::nullopt;
             // `int g;` twice is a tentative definition in C: the copy drops
             // the initialisers, so that C accepts it, SysY does not.
             std::string copy = std::string(d->defType->type == TYPE_INT ? " int " : " float ");
             // Rebuilds the declaration from its parts: "int a[2] = {1, 2}, b = 3;" gives " int
             // a[2], b;". The sizes are copied as written, so both declarations have the same type
             // and C has nothing else to object to.
             for (size_t i = 0; i < d->varDefList.size(); ++i) {
                 const VarDef& v = *d->varDefList[i];
                 copy += (i ? ", " : "") + v.identifier;
                 for (const auto& dim : v.constExpList)
                     copy += "[" + p.text.substr(dim->range.begin, dim->range.end - dim->range.begin) + "]";
             }
             copy += ";";
             return Mutant{p.text.substr(0, d->range.end) + copy + p.text.substr(d->range.end),
                           line_of(p, d->range.end)};
         }},
        {"excess elements", false,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             std::vector<const VarDef*> arrays;
             // An initialiser without an expression of its own is a braced list, the form whose
             // elements can be counted.
             for (const VarDef* v : nodes_of<VarDef>(p))
                 if (!v->constExpList.empty() && v->initVal && !v->initVal->exp) arrays.push_back(v);
             const VarDef* v = choose(random, arrays);
             if (!v) return std::nullopt;
             const sysy::Symbol* s = p.model.declared_by(*v);
             // The list below is written out element by element, so the limit bounds the size of
             // the mutant's text. A larger array costs the test one attempt.
             if (!s || s->type.scalar_count() > 4096) return std::nullopt;
             std::string list = "{";
             // The <= writes one element more than fits: int a[2][2] holds 4 scalars and gets 5
             // zeros, in one flat list.
             for (uint64_t i = 0; i <= s->type.scalar_count(); ++i) list += i ? ", 0" : "0";
             list += "}";
             return Mutant{replaced(p.text, v->initVal->range, list), line_of(p, v->initVal->range.begin)};
         }},
        {"array for a scalar argument", false,
         [](const Program& p, std::mt19937& random) -> std::optional<Mutant> {
             // putint(a) for an array a visible there.
             const FuncDef* f = choose(random, nodes_of<FuncDef>(p));
             if (!f || !f->block) return std::nullopt;
             uint32_t at = body_start(*f);
             // Takes the first array in the order visible_at gives, so only the function is picked
             // at random. A function that sees no array there yields no mutant.
             for (const sysy::Symbol* v : p.model.visible_at(at))
                 if (!v->is_function() && v->type.is_array())
                     return Mutant{p.text.substr(0, at) + " putint(" + v->name + "); " + p.text.substr(at),
                                   line_of(p, at)};
             return std::nullopt;
         }},
        {"block-level variable-length array", false,
         [](const Program& p, std::mt19937& random) {
             // C99 accepts an array sized by a variable inside a block, so the error is SysY's
             // alone.
             return insert_in_function(p, random, "int n_mutant = 2; int a_mutant[n_mutant];");
         }},
        {"constant from a call", false,
         [](const Program& p, std::mt19937& random) {
             // In C a const local may be initialised with a value known only at run time.
             return insert_in_function(p, random, "const int c_mutant = getint();");
         }},
        {"no main", false,
         [](const Program& p, std::mt19937&) -> std::optional<Mutant> {
             for (const FuncDef* f : nodes_of<FuncDef>(p))
                 if (f->identifier == "main") {
                     // Starts from the end of the return type and steps over blanks to reach the
                     // name, as the function's own range begins at the type.
                     uint32_t at = f->defType->range.end;
                     while (p.text[at] == ' ' || p.text[at] == '\t') ++at;
                     return Mutant{replaced(p.text, {at, at + 4}, "main_renamed"), 1};
                 }
             return std::nullopt;
         }},
        {"string literal as a value", false,
         [](const Program& p, std::mt19937& random) {
             return insert_in_function(p, random, "putint(\"text\");");
         }},
    };
    return all;
}

// Returns an empty list when the directory is missing, and the test then skips itself.
std::vector<Program> corpus() {
    std::vector<Program> programs;
    std::filesystem::path dir = std::filesystem::path(SYSY_CORPUS_DIR) / "programs";
    if (!std::filesystem::is_directory(dir)) return programs;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) paths.push_back(entry.path());
    // A directory is listed in no specified order. Programs are picked by index, so without the
    // sort the same seed would give different mutants from one machine to the next.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        Program p;
        p.name = path.filename().string();
        p.text = testing_support::read_file(path.string());
        // Carriage returns stay out: a mutant's line must be the line the
        // scanner counts, and clang's.
        if (p.text.find('\r') != std::string::npos) continue;
        p.parsed = sysy::parse_text(p.text, p.name);
        // The mutations follow the tree without checking it, so a program that has none must not
        // get in.
        if (!p.parsed.tree) continue;
        p.model = sysy::analyze(p.parsed);
        programs.push_back(std::move(p));
    }
    return programs;
}

const char* prelude =
    "int getint(void); int getch(void); float getfloat(void); int getarray(int a[]); int getfarray(float a[]);"
    " void putint(int a); void putch(int a); void putfloat(float a); void putarray(int n, int a[]);"
    " void putfarray(int n, float a[]); void putf(char a[], ...); void _sysy_starttime(int l);"
    " void _sysy_stoptime(int l);"
    " \n#define starttime() _sysy_starttime(__LINE__)\n#define stoptime() _sysy_stoptime(__LINE__)\n"
    "#line 1\n";

// The lines on which clang reports an error or a warning for `text` as C,
// with the severity ("error" or "warning").
std::set<std::pair<uint32_t, std::string>> clang_lines(const std::string& text) {
    std::set<std::pair<uint32_t, std::string>> lines;
    std::string path = testing_support::temp_file(prelude + text, ".c");
    // Clang stops after 20 errors by default, which could hide the mutant's, so the limit is
    // lifted. Its messages go to standard error, and popen reads only standard output, hence the
    // redirection.
    std::string command = std::string(SYSY_CLANG) + " -fsyntax-only -ferror-limit=0 " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    // An empty set reads as clang having found nothing, so a failed start shows up in the test as
    // a missed mutant.
    if (!pipe) return lines;
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
    // "FILE:LINE:COLUMN: error: ..." or "... warning: ...", one a line.
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        std::string row = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? output.size() : end + 1;
        for (const char* severity : {"error", "warning"}) {
            // In "x.c:12:5: error: m" this finds the colon after the 5, at index 8. The searches
            // backwards then find the colons at 6 and 3, and the digits between them are "12".
            // Going backwards keeps colons in the path from mattering.
            size_t at = row.find(std::string(": ") + severity + ":");
            if (at == std::string::npos) continue;
            // Back over ":COLUMN" to ":LINE".
            size_t column = row.rfind(':', at - 1);
            size_t line = column == std::string::npos || column == 0 ? std::string::npos : row.rfind(':', column - 1);
            if (line == std::string::npos) continue;
            std::string digits = row.substr(line + 1, column - line - 1);
            // Rows that merely look like a diagnostic are dropped here, since stoul throws when it
            // finds no number.
            if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
                lines.insert({uint32_t(std::stoul(digits)), severity});
        }
    }
    return lines;
}

TEST(SemanticMutants, EachIsCaughtOnItsLine) {
    std::vector<Program> programs = corpus();
    if (programs.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    const bool with_clang = std::string(SYSY_CLANG) != "";
    const int per_kind = 12;
    // A fixed seed and one generator for the whole test, so that a failure comes back on the next
    // run with the same corpus and kinds.
    std::mt19937 random(2022);
    int total = 0, caught = 0, clang_total = 0, clang_caught = 0;
    for (const Kind& kind : kinds()) {
        int made = 0, on_line = 0, clang_made = 0, clang_on_line = 0;
        // An attempt that finds no place or does not parse counts towards the 400 but not towards
        // the 12, so a kind that few programs offer still ends the loop.
        for (int attempt = 0; made < per_kind && attempt < 400; ++attempt) {
            const Program& p = programs[random() % programs.size()];
            std::optional<Mutant> m = kind.mutate(p, random);
            if (!m) continue;
            sysy::ParseResult parsed = sysy::parse_text(m->text, p.name);
            if (!parsed.tree) continue;  // the mutation broke the syntax: not a semantic mutant
            ++made;
            sysy::SemanticModel model = sysy::analyze(parsed);
            bool found = false;
            // One error on the right line is enough. Its message is not compared, and errors on
            // other lines, which one mistake can bring about, do no harm.
            for (const auto& d : model.diagnostics())
                if (d.severity == sysy::Severity::error && parsed.source->position(d.range.begin).line == m->line)
                    found = true;
            if (found) ++on_line;
            else ADD_FAILURE() << kind.name << " in " << p.name << ": no error on line " << m->line;
            // At most four mutants of a kind go to clang, as each one costs two runs of it.
            if (with_clang && kind.clang_sees_it && clang_made < 4) {
                // Lines clang has something to say about already do not count.
                // What clang said of the line before the mutation does not count.
                auto before = clang_lines(p.text), after = clang_lines(m->text);
                // Each severity is compared with its own past: a line that had a warning and now
                // has an error counts, while one that had an error before and still has it does
                // not.
                bool error = after.count({m->line, "error"}) && !before.count({m->line, "error"});
                bool warning = after.count({m->line, "warning"}) && !before.count({m->line, "warning"});
                ++clang_made;
                if (error || warning) ++clang_on_line;
                else ADD_FAILURE() << kind.name << " in " << p.name << ": clang sees nothing on line " << m->line;
            }
        }
        // Not fatal, so the remaining kinds are still tried and the totals printed.
        EXPECT_EQ(made, per_kind) << kind.name << ": too few places to mutate";
        std::printf("%-36s %2d mutants, %2d caught on their line", kind.name, made, on_line);
        if (clang_made) std::printf("; clang: %d of %d", clang_on_line, clang_made);
        std::printf("\n");
        total += made;
        caught += on_line;
        clang_total += clang_made;
        clang_caught += clang_on_line;
    }
    std::printf("%d mutants of %zu corpus programs, %d caught on their line; clang sees %d of %d\n", total,
                programs.size(), caught, clang_caught, clang_total);
}

}  // namespace
