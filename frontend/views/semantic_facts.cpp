/*
 * Builds a callback that adds what the semantic model knows to a tree node's fields: the initial
 * values of a definition, or the type, value and declaration of an expression. Definitions are
 * finished inside the switch, the expression kinds go on to the code below it, and other kinds add
 * nothing. A fact the model does not have is left out.
 */
#include "semantic_facts.h"

#include <string>

#include "semantic_model.h"

namespace {

// JSON has no infinity and no NaN: those go as the strings the tree's own
// floats use.
void number_text(sysy::ConstantValue v, std::string& out) {
    std::string text = v.text();
    bool finite = !v.is_float() || (text != "inf" && text != "-inf" && text != "nan");
    out += finite ? text : "\"" + text + "\"";
}

}  // namespace

NodeFieldsHook semantic_fields(const sysy::SemanticModel& model) {
    // The model is captured by reference, so it must outlive the hook.
    return [&model](const TreeNode& node, NodeFields& fields) {
        switch (node.node_kind()) {
        case NodeKind::ConstDef:
        case NodeKind::VarDef: {
            const sysy::InitialValues* initial = model.initial_values_of(node);
            if (!initial) return;
            bool list = model.declared_by(node)->type.is_array();
            std::string text = list ? "[" : "";
            // Every element, the zeros between the ones the model keeps.
            const sysy::ConstantValue zero = sysy::ConstantValue::of_int(0).converted(initial->base());
            // A merge of the index range with the stored elements, which must be in ascending
            // order of index, as `next` moves on just when its index comes up. Size 4 with 5 at
            // index 1 and 7 at index 3 gives [0,5,0,7].
            auto next = initial->nonzero().begin();
            for (uint64_t i = 0; i < initial->size(); ++i) {
                if (i) text += ',';
                bool set = next != initial->nonzero().end() && next->index == i;
                number_text(set ? (next++)->value : zero, text);
            }
            if (list) text += ']';
            fields.json("initial", text);
            return;
        }
        case NodeKind::Exp:
        case NodeKind::Cond:
        case NodeKind::ConstExp:
        case NodeKind::LVal:
        case NodeKind::PrimaryExp:
        case NodeKind::Number:
        case NodeKind::UnaryExp:
        case NodeKind::MulExp:
        case NodeKind::AddExp:
        case NodeKind::RelExp:
        case NodeKind::EqExp:
        case NodeKind::LAndExp:
        case NodeKind::LOrExp: break;
        default: return;
        }
        // A Number's own member "type" says it already.
        if (node.node_kind() != NodeKind::Number)
            if (const sysy::Type* t = model.type_of(node)) fields.text("type", t->spelling());
        // This applies to a Number as well; just its type is skipped.
        if (auto v = model.value_of(node)) {
            std::string text;
            number_text(*v, text);
            fields.json("value", text);
        }
        bool names = node.node_kind() == NodeKind::LVal ||
                     (node.node_kind() == NodeKind::UnaryExp &&
                      static_cast<const UnaryExp&>(node).kind() == UnaryExp::Kind::Call);
        if (!names) return;
        if (const sysy::Symbol* s = model.declaration_of(node)) {
            // A declaration is identified by the source offset where it begins; a symbol without a
            // declaration node gets the text "runtime" instead.
            if (s->declaration) fields.integer("declaration", s->declaration->range.begin);
            else fields.text("declaration", "runtime");
        }
    };
}
