// sema_tables FILE: parses and analyses FILE with the front end's library and
// prints, as one JSON object, the tree's node count and what the semantic
// model's tables keyed by node take: their bytes, the nodes they hold facts
// on, and the bytes per node of the tree. The benchmark shows them.
#include <chrono>
#include <cstdio>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"

namespace {

class Counter : public RecursiveVisitor {
public:
    size_t nodes = 0;
#define SYSY_COUNT(Name)                      \
    void visit##Name(::Name& node) override { \
        ++nodes;                              \
        walk(node);                           \
    }
    SYSY_NODE_CLASSES(SYSY_COUNT)
#undef SYSY_COUNT
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sema_tables FILE\n");
        return 2;
    }
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    sysy::ParseResult parsed = sysy::parse_file(argv[1]);
    double parse_seconds = std::chrono::duration<double>(clock::now() - start).count();
    if (!parsed.tree) {
        std::fprintf(stderr, "sema_tables: %s does not parse\n", argv[1]);
        return 1;
    }
    start = clock::now();
    Counter counter;
    parsed.tree->accept(counter);
    double walk_seconds = std::chrono::duration<double>(clock::now() - start).count();
    start = clock::now();
    sysy::SemanticModel model = sysy::analyze(parsed);
    double analyze_seconds = std::chrono::duration<double>(clock::now() - start).count();
    size_t recorded = model.side_table_bytes();
    // What a stage that queries pays: the index and the occurrences, built
    // by the first queries.
    model.type_of(*parsed.tree);
    model.occurrences();
    size_t bytes = model.side_table_bytes();
    std::printf("{\"nodes\": %zu, \"entries\": %zu, \"recorded_bytes\": %zu, \"side_table_bytes\": %zu, "
                "\"bytes_per_node\": %.2f, \"recorded_bytes_per_node\": %.2f, \"messages\": %zu, "
                "\"parse_seconds\": %.3f, \"walk_seconds\": %.3f, \"analyze_seconds\": %.3f}\n",
                counter.nodes, model.side_table_entries(), recorded, bytes, double(bytes) / double(counter.nodes),
                double(recorded) / double(counter.nodes), model.diagnostics().size(), parse_seconds, walk_seconds, analyze_seconds);
    return 0;
}
