// Statements: blocks, conditions, loops, assignments and returns, and
// whether each can complete (for a function that may end without a value).
#include "analyzer.h"

namespace sysy {

// Walks a function body's statements in source order, checking them and working out whether
// control can run past the end. block_items and statement call each other down the nesting and
// hand that answer back up; function_body combines it with saw_return_ to choose its message about
// a missing return value. It must have entered the function's scope and set function_,
// current_result_ and current_name_ first, since ret reads them.
bool Analyzer::block_items(const HandleList<BlockItem>& items) {
    bool completes = true;
    for (const auto& item : items) {
        bool reached = completes;
        // A declaration leaves `completes` alone: control runs through it.
        if (item->constDecl) const_decl(*item->constDecl);
        else if (item->varDecl) var_decl(*item->varDecl, false);
        else if (item->stmt) completes = statement(item->stmt.get()) && reached;
    }
    return completes;
}

// A null statement completes, so an `if` without an else can fall through its missing branch.
bool Analyzer::statement(const Stmt* stmt) {
    if (!stmt) return true;
    bool completes = true;
    // Statements nest as deep as the source does, so the work may move to a fresh stack; the
    // result comes back through the captured `completes`.
    ensure_stack([&] {
        switch (stmt->kind()) {
        case Stmt::Kind::Exp: expression(*stmt->exp); break;
        case Stmt::Kind::Assign: assign(*stmt->assignStmt); break;
        case Stmt::Kind::Block:
            enter(Scope::Kind::Block, stmt->block->range, stmt->block.get());
            completes = block_items(stmt->block->blockItemList);
            leave();
            break;
        case Stmt::Kind::Select: {
            const SelectStmt& s = *stmt->selectStmt;
            Expr c;
            condition(*s.cond, c);
            // Both branches are walked before the results are combined, so a branch that a
            // constant condition rules out still has its errors reported.
            bool then_completes = statement(s.ifStmt.get());
            bool else_completes = statement(s.elseStmt.get());
            // With `if (1) return 0;` the value is not zero, so then_completes, false, decides,
            // though the missing else would complete.
            if (c.has_value) completes = c.value.is_zero() ? else_completes : then_completes;
            else completes = then_completes || else_completes;
            break;
        }
        case Stmt::Kind::Iteration: {
            const IterationStmt& s = *stmt->iterationStmt;
            Expr c;
            condition(*s.cond, c);
            // Pushed after the condition and popped after the body, so the last entry belongs to
            // the innermost loop.
            loops_.push_back(false);
            statement(s.stmt.get());
            bool broken = loops_.back();
            loops_.pop_back();
            // `while (1)` completes only through a break; a zero or unknown condition lets control
            // pass. The body's own result plays no part.
            completes = !(c.has_value && !c.value.is_zero()) || broken;
            break;
        }
        case Stmt::Kind::Break:
            if (loops_.empty()) report(DiagnosticKind::break_outside_loop, stmt->range);
            else loops_.back() = true;
            completes = false;
            break;
        case Stmt::Kind::Continue:
            if (loops_.empty()) report(DiagnosticKind::continue_outside_loop, stmt->range);
            // Unlike a break, this leaves the loop's entry false: `while (1) continue;` never
            // completes.
            completes = false;
            break;
        case Stmt::Kind::Return:
            ret(*stmt->returnStmt);
            completes = false;
            break;
        }
    });
    return completes;
}

void Analyzer::condition(const Cond& c, Expr& e) {
    e = cond(c);
    if (!e.ok()) return;
    if (!arithmetic(e)) {
        report(DiagnosticKind::non_scalar_condition, c.range, {spell(e)});
        // Clearing the result drops its value too, so callers treat the condition as unknown.
        e = Expr{};
        return;
    }
    truth(e);
}

void Analyzer::assign(const AssignStmt& s) {
    Expr target = lval(*s.lVal);
    uint32_t equals = operator_at(*s.lVal);
    // Analysed before the target is judged, so errors on both sides are reported.
    Expr value = expression(*s.exp);
    if (target.ok()) {
        const Symbol* sym = target.named == no_id ? nullptr : &this->sym(target.named);
        // Tested first because lval gives a function the placeholder type int, which would pass
        // the array test.
        if (target.function != no_id) {
            report(DiagnosticKind::not_assignable, at(equals), {spell(target)});
            target = Expr{};
        } else if (type(target.type).is_array()) {
            report(DiagnosticKind::array_not_assignable, at(equals), {spell(target)});
            target = Expr{};
        } else if (sym && sym->kind == SymbolKind::Constant) {
            report(DiagnosticKind::assign_to_const, at(equals), {sym->name, sym->type.c_spelling(true)});
            note_at(DiagnosticKind::note_declared_const, *sym, {sym->name});
            target = Expr{};
        }
    }
    if (!target.ok() || !value.ok()) return;
    if (value.type == t_void) {
        report(DiagnosticKind::incompatible_assignment, s.exp->range, {spell(target), "void"});
    } else if (!arithmetic(value)) {
        // The string literal was already reported where it stands; a second message would repeat
        // it.
        if (value.type == t_string) return;
        if (base(target) == BaseType::Int)
            report(DiagnosticKind::pointer_to_int_assignment, s.exp->range, {spell(target), spell(value)});
        else report(DiagnosticKind::incompatible_assignment, s.exp->range, {spell(target), spell(value)});
    } else {
        convert(value, base(target), Conversion::Site::Assignment);
    }
}

void Analyzer::ret(const ReturnStmt& s) {
    // Set even for a return that proves wrong, so function_body says that some paths lack a value,
    // not all.
    saw_return_ = true;
    if (function_ == no_id) return;
    if (!s.exp) {
        if (current_result_ != BaseType::Void)
            report(DiagnosticKind::missing_return_value, s.range, {current_name_});
        return;
    }
    // Analysed even in a void function, so errors inside the expression are still reported.
    Expr value = expression(*s.exp);
    if (current_result_ == BaseType::Void) {
        report(DiagnosticKind::return_value_in_void, s.range, {current_name_});
        return;
    }
    if (!value.ok()) return;
    std::string result = current_result_ == BaseType::Int ? "int" : "float";
    if (value.type == t_void) {
        report(DiagnosticKind::incompatible_return, s.exp->range, {"void", result});
    } else if (!arithmetic(value)) {
        if (value.type == t_string) return;
        if (current_result_ == BaseType::Int)
            report(DiagnosticKind::pointer_to_int_return, s.exp->range, {spell(value), result});
        else report(DiagnosticKind::incompatible_return, s.exp->range, {spell(value), result});
    } else {
        convert(value, current_result_, Conversion::Site::Return);
    }
}

}  // namespace sysy
