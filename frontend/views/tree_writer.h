// The walk the tree writers (JSON, DOT, the page) share: the dispatch on the
// node's class, folding, the stack, the children in source order, and the
// caller's extra fields. A writer derives from TreeWriter<Itself> and
// defines
//
//   template <class N> void write(N& node);
//
// which writes one node that stays (folded or not) and walks on with
// walk(child). Internal to the library.
#ifndef SYSY_TREE_WRITER_H
#define SYSY_TREE_WRITER_H

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "emit.h"
#include "node_visitor.h"
#include "tree_view.h"

namespace tree_view {

template <class Derived> class TreeWriter : public NodeVisitor<TreeWriter<Derived>> {
public:
    TreeWriter(const EmitOptions& options) : fold_(options.fold), fields_(options.fields) {}

    // The node, or what it folds into. Each visit checks the stack.
    void walk(TreeNode& node) {
        folded_.clear();  // they went with the parent
        this->visit(node);
    }

#define SYSY_WRITER_VISIT(Name) \
    void visit##Name(::Name& node) { enter(node); }
    SYSY_NODE_CLASSES(SYSY_WRITER_VISIT)
#undef SYSY_WRITER_VISIT

protected:
    ~TreeWriter() = default;

    // The classes folded into the node being written, outermost first.
    const std::vector<NodeKind>& folded() const { return folded_; }

    // Calls f(const Child&) for each child of `node`, in source order.
    template <class N, class F> void each_child(N& node, F&& f) {
        size_t first = children_.size();
        children_in_source_order(node, children_);
        size_t last = children_.size();
        for (size_t i = first; i < last; ++i) {
            Child child = children_[i];  // a copy: walking the child grows the vector
            f(child);
        }
        children_.resize(first);
    }

    // Whether the caller gives fields of its own.
    bool has_fields() const { return static_cast<bool>(fields_); }
    // Calls each(name, text, quoted) for each of the caller's fields of
    // `node`: the value as text, and whether it is a string (text, or a
    // number JSON has none for: "inf", "nan") rather than a number or a flag.
    template <class Each> void extra_fields(const TreeNode& node, Each&& each) const {
        if (!fields_) return;
        struct AsText final : NodeFields {
            Each& each;
            explicit AsText(Each& e) : each(e) {}
            void text(const char* name, std::string_view value) override { each(name, value, true); }
            void integer(const char* name, int64_t value) override {
                char digits[24];
                each(name, std::string_view(digits, static_cast<size_t>(std::to_chars(digits, digits + 24, value).ptr - digits)),
                     false);
            }
            void real(const char* name, double value) override {
                char digits[32];
                each(name, std::string_view(digits, double_text(value, digits)), !std::isfinite(value));
            }
            void flag(const char* name, bool value) override { each(name, value ? "true" : "false", false); }
            void json(const char* name, std::string_view value) override { each(name, value, false); }
        } as_text(each);
        fields_(node, as_text);
    }

private:
    bool fold_;
    const NodeFieldsHook& fields_;
    std::vector<NodeKind> folded_;  // the classes folded into the next node written
    // The children of the nodes being written, each node's after its
    // parent's: one vector for the whole walk.
    std::vector<Child> children_;

    template <class N> void enter(N& node) {
        if (fold_) {
            if (TreeNode* inner = wrapped_child(node)) {
                folded_.push_back(N::class_kind);
                this->visit(*inner);
                return;
            }
        }
        static_cast<Derived*>(this)->write(node);
    }
};

}  // namespace tree_view

#endif
