// The run over a program: the top level in order on this thread, the
// function bodies on a crew of threads when the program is big enough to
// pay for them (each run of functions into a part of its own), and the
// parts moved into the program's tables in the order one thread gives.
#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <sys/mman.h>
#include <unistd.h>

#include "crew.h"
#include "thread_start.h"
#include "frontend.h"
#include "jobs.h"
#include "analyzer.h"

namespace sysy {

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

void* prefault_entry(void* range) {
    auto* r = static_cast<const std::pair<const void*, const void*>*>(range);
    prefault_tail(r->first, r->second);
    return nullptr;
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
    ::threads::Crew crew(threads);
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
        prefault_range_ = {m_.symbols_.data(), m_.symbols_.data() + m_.symbols_.capacity()};
        prefault_.start(prefault_entry, &prefault_range_);  // none to be had: the pages fault in as they fill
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
        crew.run(slices, [&](size_t w) {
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

void Analyzer::run_bodies(std::vector<FunctionJob>& jobs, ::threads::Crew& crew) {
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
    crew.run(runs, [&](size_t w) {
        Worker& worker = workers[w];
        start_run(worker);
        for (size_t j = worker.first; j < worker.last; ++j) {
            worker.analyzer->function_body(jobs[j]);
            worker.analyzer->job_ends_.push_back(worker.part.diagnostics_.size());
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
        for (const Conversion& c : worker.part.truth_conversions_) {
            m_.truth_index_.emplace(c.expression, uint32_t(m_.truth_conversions_.size()));
            m_.truth_conversions_.push_back(c);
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
        crew.run(runs, [&](size_t w) { merge(*workers[w].analyzer, workers[w].at); });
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

