// The fields the views show of an analysed program, through the writers'
// hook (EmitOptions::fields): an expression's "type" and constant "value", a
// ConstDef's and a global VarDef's "initial" values (one number for a
// scalar, a list for an array), and the "declaration" an LVal or a call
// names (the declaring node's begin offset, or "runtime").
#ifndef SYSY_SEMANTIC_FACTS_H
#define SYSY_SEMANTIC_FACTS_H

#include "emit.h"

namespace sysy {
class SemanticModel;
}

// The hook for `model`, which must outlive it.
NodeFieldsHook semantic_fields(const sysy::SemanticModel& model);

#endif
