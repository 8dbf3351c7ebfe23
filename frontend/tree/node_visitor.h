// A visitor whose operations return a value, as clang's
// StmtVisitor<Derived, RetTy, ParamTys...>: visit(node) calls the
// Derived's visitX(X&, params...) for the node's class and returns what it
// returns.
//
//   struct Evaluator : NodeVisitor<Evaluator, int> {
//       int visitAddExp(AddExp& n) {
//           if (!n.addExp) return visit(n.mulExp);
//           int left = visit(n.addExp), right = visit(n.mulExp);
//           return n.op == OP_ADD ? left + right : left - right;
//       }
//       ...
//   };
//   int value = Evaluator().visit(*exp);
//
// A class the Derived does not handle goes to visitNode(TreeNode&,
// params...), which returns RetTy() unless the Derived hides it with its own.
// Nothing is walked by itself: an operation visits what it wants, in the
// order it wants. Each visit checks the stack and moves onto a fresh one
// when it runs low, so a chain of a million terms is evaluated as safely as
// a short one.
//
// ConstNodeVisitor<Derived, RetTy, Params...> is the same over const nodes,
// as clang's ConstStmtVisitor: its operations are visitX(const X&,
// params...) and visitNode(const TreeNode&, params...), so that what the
// semantic model hands out (a `const TreeNode*`) is visited as it is.
#ifndef SYSY_NODE_VISITOR_H
#define SYSY_NODE_VISITOR_H

#include <optional>
#include <type_traits>
#include <utility>

#include "deep_stack.h"
#include "syntax_tree.h"

namespace node_visitor_detail {

// Both visitors but for the constness of the nodes: `T` as the visitor
// takes it, `T` or `const T`.
template <bool Const, class T> using Node = std::conditional_t<Const, const T, T>;

template <bool Const, class Derived, class RetTy, class... Params> class VisitorBase {
public:
    // The Derived's operation for the node's own class.
    RetTy visit(Node<Const, TreeNode>& node, Params... params) {
        if (!deep_stack::low()) return dispatch(node, std::forward<Params>(params)...);
        return on_fresh_stack(node, std::forward<Params>(params)...);
    }
    // A child by its handle; an empty handle visits nothing and gives RetTy().
    template <class T> RetTy visit(const Handle<T>& child, Params... params) {
        if (!child) return RetTy();
        return visit(*child, std::forward<Params>(params)...);
    }
    // A node by its address, as the semantic model gives them; a null one
    // visits nothing and gives RetTy().
    RetTy visit(Node<Const, TreeNode>* node, Params... params) {
        if (!node) return RetTy();
        return visit(*node, std::forward<Params>(params)...);
    }

    // What a class without an operation of its own gives.
    RetTy visitNode(Node<Const, TreeNode>&, Params...) { return RetTy(); }

#define SYSY_RETURNING_DEFAULT(Name)                                                           \
    RetTy visit##Name(Node<Const, ::Name>& node, Params... params) {                           \
        return static_cast<Derived*>(this)->visitNode(node, std::forward<Params>(params)...); \
    }
    SYSY_NODE_CLASSES(SYSY_RETURNING_DEFAULT)
#undef SYSY_RETURNING_DEFAULT

protected:
    ~VisitorBase() = default;

private:
    RetTy dispatch(Node<Const, TreeNode>& node, Params... params) {
        Derived* self = static_cast<Derived*>(this);
        switch (node.node_kind()) {
#define SYSY_RETURNING_CASE(Name) \
    case NodeKind::Name:          \
        return self->visit##Name(static_cast<Node<Const, ::Name>&>(node), std::forward<Params>(params)...);
            SYSY_NODE_CLASSES(SYSY_RETURNING_CASE)
#undef SYSY_RETURNING_CASE
        }
        return self->visitNode(node, std::forward<Params>(params)...);
    }

    RetTy on_fresh_stack(Node<Const, TreeNode>& node, Params... params) {
        if constexpr (std::is_void<RetTy>::value) {
            ensure_stack([&] { dispatch(node, std::forward<Params>(params)...); });
        } else if constexpr (std::is_reference<RetTy>::value) {
            std::remove_reference_t<RetTy>* result = nullptr;
            ensure_stack([&] { result = &dispatch(node, std::forward<Params>(params)...); });
            return static_cast<RetTy>(*result);
        } else {
            std::optional<RetTy> result;  // made on the fresh stack, moved back out of it
            ensure_stack([&] { result.emplace(dispatch(node, std::forward<Params>(params)...)); });
            return std::move(*result);
        }
    }
};

}  // namespace node_visitor_detail

template <class Derived, class RetTy = void, class... Params>
class NodeVisitor : public node_visitor_detail::VisitorBase<false, Derived, RetTy, Params...> {
protected:
    ~NodeVisitor() = default;
};

template <class Derived, class RetTy = void, class... Params>
class ConstNodeVisitor : public node_visitor_detail::VisitorBase<true, Derived, RetTy, Params...> {
protected:
    ~ConstNodeVisitor() = default;
};

#endif
