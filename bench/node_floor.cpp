// node_floor FILE: parses FILE with the front end's library, counts the nodes
// of its tree by class and prints, as one JSON object, what they need at the
// least: each node its own size and 16 bytes for its handle's shared count.
// Beside it, what the tree holds outside its nodes: the arrays of its lists
// and the text of names too long to live inside their strings. The benchmark
// sets the front end's peak memory against the floor.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver.h"
#include "recursive_visitor.h"

namespace {

constexpr size_t count_bytes = 16;  // a handle's use and weak counts with their dispatch pointer

struct Tally {
    size_t nodes = 0;
    size_t size = 0;
};

class Counter : public RecursiveVisitor {
public:
#define SYSY_TALLY(Name) Tally tally_##Name;
    SYSY_NODE_CLASSES(SYSY_TALLY)
#undef SYSY_TALLY
    size_t list_bytes = 0;    // the arrays behind the HandleLists, by capacity
    size_t string_bytes = 0;  // heap text of strings past the small-string room

#define SYSY_COUNT_LIST(Type, member) \
    if (node.member.capacity()) list_bytes += node.member.capacity() * sizeof(node.member[0]);
#define SYSY_COUNT_VALUE(Type, member) value(node.member);
#define SYSY_COUNT_CHILD(Type, member)
#define SYSY_COUNT(Name)                                                                 \
    void visit##Name(::Name& node) override {                                            \
        ++tally_##Name.nodes;                                                            \
        tally_##Name.size = sizeof(::Name);                                              \
        SYSY_NODE_MEMBERS(Name, SYSY_COUNT_CHILD, SYSY_COUNT_LIST, SYSY_COUNT_VALUE)     \
        walk(node);                                                                      \
    }
    SYSY_NODE_CLASSES(SYSY_COUNT)
#undef SYSY_COUNT
#undef SYSY_COUNT_CHILD
#undef SYSY_COUNT_VALUE
#undef SYSY_COUNT_LIST

private:
    void value(const std::string& text) {
        if (text.capacity() > std::string().capacity()) string_bytes += text.capacity() + 1;
    }
    template <class T> void value(const T&) {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: node_floor FILE\n");
        return 2;
    }
    driver front_end;  // quiet: no consumer is attached
    CompUnit* root = front_end.parse(argv[1]);
    if (!root) {
        std::fprintf(stderr, "node_floor: %s does not parse\n", argv[1]);
        return 1;
    }
    Counter counter;
    root->accept(counter);  // moves onto fresh stacks as deep as the tree needs
    size_t nodes = 0, floor = 0;
    std::string classes;
#define SYSY_SUM(Name)                                                                              \
    if (counter.tally_##Name.nodes) {                                                               \
        const Tally& t = counter.tally_##Name;                                                      \
        nodes += t.nodes;                                                                           \
        floor += t.nodes * (t.size + count_bytes);                                                  \
        classes += std::string(classes.empty() ? "" : ", ") + "\"" #Name "\": [" +                  \
                   std::to_string(t.nodes) + ", " + std::to_string(t.size) + "]";                   \
    }
    SYSY_NODE_CLASSES(SYSY_SUM)
#undef SYSY_SUM
    std::printf("{\"nodes\": %zu, \"floor_bytes\": %zu, \"count_bytes\": %zu, \"list_bytes\": %zu, "
                "\"string_bytes\": %zu, \"classes\": {%s}}\n",
                nodes, floor, count_bytes, counter.list_bytes, counter.string_bytes, classes.c_str());
    std::fflush(stdout);
    std::_Exit(0);  // the tree goes with the process, as the front end's does
}
