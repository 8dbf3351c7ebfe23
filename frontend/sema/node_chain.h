// The nodes that only wrap one child (Exp, Cond, a one-operand level, a
// PrimaryExp, ...), and the chain of them that leads from any node to the
// node holding its facts: the analyzer notes the facts there, the queries
// follow the same chain to find them.
#ifndef SYSY_NODE_CHAIN_H
#define SYSY_NODE_CHAIN_H

#include "syntax_tree.h"

namespace sysy {

// The child a node that only wraps one child wraps (null when it is
// missing), or the node itself when it is no such wrapper.
inline const TreeNode* wrapped(const TreeNode* node) {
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


}  // namespace sysy

#endif
