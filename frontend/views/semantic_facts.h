// What the views show of an analysed program beside the tree: a node's
// type, constant value, initial values and the declaration its name refers
// to, as the semantic model gives them.
#ifndef SYSY_SEMANTIC_FACTS_H
#define SYSY_SEMANTIC_FACTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "constant_value.h"
#include "syntax_tree.h"

namespace sysy {
class SemanticModel;
}

struct SemanticFacts {
    std::string type;                              // of an expression; empty when none (or a Number's own)
    std::optional<sysy::ConstantValue> value;      // of a constant expression
    const std::vector<sysy::ConstantValue>* initial = nullptr;  // of a ConstDef or a global VarDef
    bool initial_is_list = false;                  // an array's, not a scalar's
    bool names = false;                            // an LVal or a call with a declaration
    bool runtime = false;                          // ... of the runtime library
    uint32_t declaration = 0;                      // ... else the declaring node's begin offset

    bool empty() const { return type.empty() && !value && !initial && !names; }
};

SemanticFacts semantic_facts(const sysy::SemanticModel& model, TreeNode& node);

#endif
