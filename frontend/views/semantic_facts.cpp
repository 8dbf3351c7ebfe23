#include "semantic_facts.h"

#include "semantic_model.h"

SemanticFacts semantic_facts(const sysy::SemanticModel& model, TreeNode& node) {
    SemanticFacts facts;
    switch (node.node_kind()) {
    case NodeKind::ConstDef:
    case NodeKind::VarDef:
        if ((facts.initial = model.initial_values(node))) facts.initial_is_list = model.declared_by(node)->type.is_array();
        return facts;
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
    default: return facts;
    }
    // A Number's own member "type" says it already.
    if (node.node_kind() != NodeKind::Number)
        if (const sysy::Type* t = model.type_of(node)) facts.type = t->spelling();
    facts.value = model.value_of(node);
    bool names = node.node_kind() == NodeKind::LVal ||
                 (node.node_kind() == NodeKind::UnaryExp && static_cast<UnaryExp&>(node).kind() == UnaryExp::Kind::Call);
    if (!names) return facts;
    if (const sysy::Symbol* s = model.declaration_of(node)) {
        facts.names = true;
        facts.runtime = !s->declaration;
        if (s->declaration) facts.declaration = s->declaration->range.begin;
    }
    return facts;
}
