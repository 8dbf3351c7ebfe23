// Expressions: each typed and folded on the way up, with the usual
// arithmetic conversions, calls checked against their signatures, and the
// parentheses noted so that a query crosses a nest of them in a few steps.
#include <algorithm>
#include <cstdlib>

#include "analyzer.h"
#include "c_library.h"
#include "node_chain.h"
#include "recursive_visitor.h"
#include "string_literal.h"

namespace sysy {

namespace {

// Types and folds an expression by recursive descent: lor calls land, land calls eq, and so on
// through rel, add, mul and unary, down to primary, lval, call and number. An Expr comes back up
// with a type and perhaps a constant value, and the levels with two operands join theirs in
// binary. When an operand is not ok, binary and unary pass the failure up without a further
// message. Subscripts and call arguments wait on two member stacks that nested expressions share,
// and format_argument_ tells a string literal whether it stands where a format is taken.
ConstantOp mul_op(mulop op) { return op == OP_MUL ? ConstantOp::Mul : op == OP_DIV ? ConstantOp::Div : ConstantOp::Mod; }
ConstantOp add_op(addop op) { return op == OP_ADD ? ConstantOp::Add : ConstantOp::Sub; }
ConstantOp rel_op(relop op) {
    switch (op) {
    case OP_LE: return ConstantOp::Le;
    case OP_LT: return ConstantOp::Lt;
    case OP_GE: return ConstantOp::Ge;
    case OP_GT: return ConstantOp::Gt;
    case OP_EQU: return ConstantOp::Eq;
    case OP_NE: return ConstantOp::Ne;
    }
    return ConstantOp::Eq;
}

// Whether an int operation's exact result lies outside int: C's wrap, of
// which clang warns. A negation is left alone: -2147483648 is written so.
bool overflows(ConstantOp op, const ConstantValue& l, const ConstantValue& r) {
    if (l.is_float() || r.is_float()) return false;
    // Worked out in 64 bits, where a sum, difference or product of two ints fits exactly:
    // 2147483647 + 1 gives 2147483648, which is above INT32_MAX and so counts as overflow.
    const int64_t x = l.as_int(), y = r.as_int();
    int64_t exact = 0;
    switch (op) {
    case ConstantOp::Add: exact = x + y; break;
    case ConstantOp::Sub: exact = x - y; break;
    case ConstantOp::Mul: exact = x * y; break;
    case ConstantOp::Div:
    // The one int quotient out of range is -2147483648 / -1, which would be 2147483648. The
    // remainder of the same pair is 0, so Mod never overflows.
    case ConstantOp::Mod: return x == INT32_MIN && y == -1 && op == ConstantOp::Div;
    default: return false;
    }
    return exact < INT32_MIN || exact > INT32_MAX;
}

}  // namespace

// Joins two operands already analysed: checks their types, brings them to a common one, then
// folds. arithmetic_result is true for + - * / %, whose result has the operands' type, and false
// for comparisons and logic, which give int.
Expr Analyzer::binary(const TreeNode& node, uint32_t at_op, Expr l, Expr r, ConstantOp op,
                      bool arithmetic_result) {
    if (!l.ok() || !r.ok()) return finish(node, Expr{});
    bool is_mod = op == ConstantOp::Mod;
    // Arrays, strings and void are refused here, and % also refuses a float on either side. This
    // comes before any conversion, so the message spells the operands as written.
    if (!arithmetic(l) || !arithmetic(r) ||
        (is_mod && (base(l) == BaseType::Float || base(r) == BaseType::Float))) {
        report(DiagnosticKind::invalid_operands, at(at_op), {spell(l), spell(r)});
        return finish(node, Expr{});
    }
    bool logical = op == ConstantOp::And || op == ConstantOp::Or;
    if (logical) {
        truth(l);
        truth(r);
    } else {
        // The usual arithmetic conversions: an int beside a float becomes one.
        if (base(l) == BaseType::Float) convert(r, BaseType::Float, Conversion::Site::Operand);
        else if (base(r) == BaseType::Float) convert(l, BaseType::Float, Conversion::Site::Operand);
    }
    Expr result;
    // Read after the conversions: in 1 + 2.5f the left operand has become float by now, and so
    // l.type serves for both sides.
    result.type = arithmetic_result ? l.type : t_int;
    // Only an int zero counts. In 1.0f / 0 the right operand has already been converted to float,
    // so the division goes on to the float branch below. The left side need not be constant: x / 0
    // is caught as well.
    const bool by_zero =
        (op == ConstantOp::Div || op == ConstantOp::Mod) && r.has_value && !r.value.is_float() && r.value.is_zero();
    if (by_zero) {
        // Where a constant is required, a constant divided by zero has no
        // value: an error. Elsewhere the division may never run: a warning,
        // as clang's, and the result is no constant.
        const bool div = op == ConstantOp::Div;
        if (constant_required_ && l.has_value) {
            report(div ? DiagnosticKind::division_by_zero : DiagnosticKind::remainder_by_zero, at(at_op));
            return finish(node, Expr{});
        }
        report(div ? DiagnosticKind::division_by_zero_warning : DiagnosticKind::remainder_by_zero_warning, at(at_op));
    } else if (l.has_value && r.has_value) {
        if (op == ConstantOp::Div && r.value.is_float()) {
            result.value = ConstantValue::of_float(l.value.as_float() / r.value.as_float());
            result.has_value = true;
        } else {
            result.has_value = fold_binary(op, l.value, r.value, result.value);
            // The folded value is kept as the constant even when the exact result did not fit; the
            // message shows that folded value.
            if (result.has_value && overflows(op, l.value, r.value))
                report(DiagnosticKind::constant_overflow, at(at_op), {std::to_string(result.value.as_int())});
        }
    } else if (logical && l.has_value && (op == ConstantOp::And ? l.value.is_zero() : !l.value.is_zero())) {
        // The left operand alone settles the result, as C's short circuit does: 0 && x is 0 and 5
        // || x is 1. With the constant only on the right, as in x && 0, the result is not taken as
        // constant.
        result.value = ConstantValue::of_int(op == ConstantOp::Or);
        result.has_value = true;
    }
    return finish(node, result);
}

// The tree leans left: a || b || c holds a || b in lOrExp and c in lAndExp. Without an operator
// the lower level's result is handed up untouched. The five levels below follow the same pattern.
Expr Analyzer::lor(const LOrExp& e) {
    if (!e.lOrExp) return land(*e.lAndExp);
    return deep([&] {
        // The operands are named locals because C++ leaves the order of a call's arguments open;
        // this way the left side is analysed, and its messages reported, before the right.
        Expr l = lor(*e.lOrExp);
        Expr r = land(*e.lAndExp);
        return binary(e, e.opOffset, l, r, ConstantOp::Or, false);
    });
}
Expr Analyzer::land(const LAndExp& e) {
    if (!e.lAndExp) return eq(*e.eqExp);
    return deep([&] {
        Expr l = land(*e.lAndExp);
        Expr r = eq(*e.eqExp);
        return binary(e, e.opOffset, l, r, ConstantOp::And, false);
    });
}
Expr Analyzer::eq(const EqExp& e) {
    if (!e.eqExp) return rel(*e.relExp);
    return deep([&] {
        Expr l = eq(*e.eqExp);
        Expr r = rel(*e.relExp);
        // Equality and ordering share one operator type, so rel_op serves both levels.
        return binary(e, e.opOffset, l, r, rel_op(e.op), false);
    });
}
Expr Analyzer::rel(const RelExp& e) {
    if (!e.relExp) return add(*e.addExp);
    return deep([&] {
        Expr l = rel(*e.relExp);
        Expr r = add(*e.addExp);
        return binary(e, e.opOffset, l, r, rel_op(e.op), false);
    });
}
Expr Analyzer::add(const AddExp& e) {
    if (!e.addExp) return mul(*e.mulExp);
    return deep([&] {
        Expr l = add(*e.addExp);
        Expr r = mul(*e.mulExp);
        return binary(e, e.opOffset, l, r, add_op(e.op), true);
    });
}
Expr Analyzer::mul(const MulExp& e) {
    if (!e.mulExp) return unary(*e.unaryExp);
    return deep([&] {
        Expr l = mul(*e.mulExp);
        Expr r = unary(*e.unaryExp);
        return binary(e, e.opOffset, l, r, mul_op(e.op), true);
    });
}

Expr Analyzer::unary(const UnaryExp& e) {
    switch (e.kind()) {
    case UnaryExp::Kind::Primary: return primary(*e.primaryExp);
    case UnaryExp::Kind::Call: return call(e);
    case UnaryExp::Kind::Unary:
        return deep([&] {
            Expr operand = unary(*e.unaryExp);
            if (!operand.ok()) return finish(e, Expr{});
            if (!arithmetic(operand)) {
                report(DiagnosticKind::invalid_unary_operand, e.unaryOp->range, {spell(operand)});
                return finish(e, Expr{});
            }
            // Whatever is neither minus nor not is taken as plus.
            ConstantOp op = e.unaryOp->op == OP_NEG ? ConstantOp::Neg : e.unaryOp->op == OP_NOT ? ConstantOp::Not : ConstantOp::Pos;
            if (op == ConstantOp::Not) truth(operand);
            Expr result;
            // Not yields int whatever it is applied to, so !2.5f is the int 0, while plus and
            // minus keep the operand's type.
            result.type = op == ConstantOp::Not ? t_int : operand.type;
            if (operand.has_value) {
                result.value = fold_unary(op, operand.value);
                result.has_value = true;
            }
            return finish(e, result);
        });
    case UnaryExp::Kind::String: {
        // The flag is set by call around putf's first argument; a string met at any other time is
        // reported but still typed and stored.
        if (!format_argument_) report(DiagnosticKind::misplaced_string_literal, e.range);
        Expr result;
        result.type = t_string;
        // The index must be taken before the push below, since it names the entry about to be
        // added: with string_base_ at 10 and two strings held, this one is 12.
        result = finish(e, result, string_base_ + uint32_t(m_.strings_.size()));
        m_.strings_.push_back(decode_string_literal(e.stringConst));
        return result;
    }
    }
    return Expr{};
}

Expr Analyzer::primary(const PrimaryExp& e) {
    switch (e.kind()) {
    case PrimaryExp::Kind::Parenthesized:
        return deep([&] {
            // The inner expression has to be finished first, because note_parentheses relies on
            // nested parentheses being noted before those around them. The inner result goes up as
            // it is, so (a) keeps a's type, value and name.
            Expr inner = expression(*e.exp);
            note_parentheses(e);
            return inner;
        });
    case PrimaryExp::Kind::LVal: return lval(*e.lVal);
    case PrimaryExp::Kind::Number: return number(*e.number);
    }
    return Expr{};
}

// Records where the chain inside a pair of parentheses ends. For (((a))) the innermost pair is
// noted first; the walk from the middle pair then meets the last one noted and jumps to its
// target, and the outermost does the same from the middle. Noting an outer pair before an inner
// one would lose the shortcut.
void Analyzer::note_parentheses(const PrimaryExp& paren) {
    if (!facts_) return;
    // The parentheses nearest inside, if the chain reaches any, are the last
    // ones noted: everything else noted since lies within them.
    m_.parens_.add(&paren, chain_end(&paren, [&](const PrimaryExp* inner, const TreeNode*& to) {
        if (inner == &paren || m_.parens_.last() != inner) return false;
        to = m_.parens_.last_target();
        return true;
    }));
}

void Analyzer::unanalysed(const TreeNode* node) {
    // Only the parentheses: what the checks pass over gets no facts, but a
    // query on it still finds its way in a few steps.
    struct Parens : RecursiveVisitor {
        Analyzer& analyzer;
        explicit Parens(Analyzer& a) : analyzer(a) {}
        void visitPrimaryExp(PrimaryExp& node) override {
            // Children before the node itself, the same inside-out order that primary gives
            // note_parentheses.
            walk(node);
            if (node.exp) analyzer.note_parentheses(node);
        }
    } parens(*this);
    if (node && facts_) const_cast<TreeNode*>(node)->accept(parens);
}

Expr Analyzer::number(const Number& n) {
    Expr result;
    result.has_value = true;
    if (n.type == TYPE_FLOAT) {
        result.type = t_float;
        // As C reads the literal: rounded once, straight to float.
        std::string written(text_.substr(n.range.begin, n.range.end - n.range.begin));
        // strtof needs a terminated string, hence the copy of the source text. A literal with an
        // empty range falls back on the value in its node.
        result.value = ConstantValue::of_float(written.empty() ? n.floatNum : std::strtof(written.c_str(), nullptr));
    } else {
        // An int literal's facts are the node's own: the queries read them there.
        result.type = t_int;
        result.value = ConstantValue::of_int(n.intNum);
        // This path skips finish, so the node is set here by hand.
        result.node = &n;
        return result;
    }
    return finish(n, result);
}

// Resolves a name with its subscripts to a function, a whole array, a sub-array or a scalar, with
// a value when it is a known constant. The subscripts are analysed before the name is judged, so
// mistakes inside them are reported even when the name is undeclared.
Expr Analyzer::lval(const LVal& v) {
    SourceRange name{v.range.begin, v.range.begin + uint32_t(v.identifier.size())};
    const Symbol* s = find(v.identifier);
    // An index into the stack, not a pointer: a[b[1]] pushes b's subscript while a's is being
    // analysed, which may move the storage. The mark takes this call's entries off again on every
    // return.
    const size_t first = subscripts_.size();
    StackMark pop{subscripts_, first};
    bool subscripts_ok = true;
    for (const auto& index : v.expList) {
        Expr i = expression(*index);
        if (i.ok() && !(arithmetic(i) && base(i) == BaseType::Int)) {
            report(DiagnosticKind::array_subscript_not_integer, opening_bracket(index->range));
            i = Expr{};
        }
        subscripts_ok &= i.ok();
        // Pushed even when it failed, so that entry first + k stays the subscript of dimension k.
        subscripts_.push_back(i);
    }
    if (!s) {
        undeclared(v.identifier, name, false);
        return finish(v, Expr{});
    }
    const SymbolId named = s->id;
    Expr result;
    result.named = named;
    if (s->is_function()) {
        if (!v.expList.empty()) {
            report(DiagnosticKind::not_subscriptable, at(skip_blank(name.end)));
            return finish(v, Expr{}, named);
        }
        result.type = t_int;  // not used: `function` says what it is
        result.function = s->id;
        return finish(v, result, named);
    }
    const Type& t = s->type;
    if (v.expList.size() > t.dims.size()) {
        // Finds the first '[' too many. For int a[2][3], a[0][1][2] starts from the end of the
        // second subscript, steps past its ']' and any blanks, and lands on the third '['. For a
        // scalar the search starts at the name's end.
        uint32_t previous = t.dims.empty() ? name.end : v.expList[t.dims.size() - 1]->range.end;
        if (!t.dims.empty()) previous = skip_blank(previous) + 1;  // past its ']'
        report(DiagnosticKind::not_subscriptable, at(skip_blank(previous)));
        return finish(v, Expr{}, named);
    }
    // The message was given in the loop. The symbol is still passed on, so the name stays linked
    // to its declaration.
    if (!subscripts_ok) return finish(v, Expr{}, named);
    Type rest;
    rest.base = t.base;
    // Each subscript strips one leading dimension: with int a[2][3][4], a[1] has dimensions 3 and
    // 4, and a[1][2][3] has none left and is a scalar. An open first dimension survives only when
    // nothing was stripped.
    rest.dims.assign(t.dims.begin() + long(v.expList.size()), t.dims.end());
    rest.open_first = t.open_first && v.expList.empty();
    result.type = intern(rest);
    // A constant's element at constant subscripts is a constant.
    if (s->kind == SymbolKind::Constant && s->has_initial && rest.dims.empty()) {
        // The row-major position in the flattened values: for a[1][2] in int a[2][3] it goes from
        // 0 to 1, then 1 * 3 + 2 = 5. A scalar constant skips the loop and reads position 0.
        uint64_t index = 0;
        bool known = true;
        for (size_t k = 0; k < v.expList.size(); ++k) {
            const Expr& subscript = subscripts_[first + k];
            if (!subscript.has_value) {
                known = false;
                break;
            }
            int32_t i = subscript.value.as_int();
            // Tested per dimension, because a[0][3] in int a[2][3] would otherwise land on
            // position 3, the value of a[1][0]. Such an element is merely not constant.
            if (i < 0 || i >= t.dims[k]) {
                known = false;
                break;
            }
            index = index * uint64_t(t.dims[k]) + uint64_t(i);
        }
        if (known && index < s->initial_values.size()) {
            result.has_value = true;
            result.value = s->initial_values.at(index);
        }
    }
    return finish(v, result, named);
}

Expr Analyzer::call(const UnaryExp& e) {
    SourceRange name = name_at(e.range.begin);
    const Symbol* s = find(e.identifier);
    const HandleList<Exp> none;
    const HandleList<Exp>& args = e.funcRParams ? e.funcRParams->expList : none;
    // The arguments' results, on a stack that nested calls share.
    const size_t first = arguments_.size();
    StackMark pop{arguments_, first};
    // C's 'printf' is said once, at its name: its format is no stray string.
    bool is_putf = s ? s->runtime == RuntimeFunction::putf : takes_format(e.identifier);
    for (size_t i = 0; i < args.size(); ++i) {
        // Set afresh for each argument and cleared afterwards, since a nested call uses the same
        // flag and leaves it false.
        format_argument_ = is_putf && i == 0;
        Expr a = expression(*args[i]);
        format_argument_ = false;
        arguments_.push_back(a);
    }
    if (!s) {
        undeclared(e.identifier, name, true);
        return finish(e, Expr{});
    }
    const SymbolId named = s->id;
    if (!s->is_function()) {
        report(DiagnosticKind::not_a_function, name, {s->type.spelling()});
        return finish(e, Expr{}, named);
    }
    const Signature& sig = s->signature;
    Expr result;
    // The result type comes from the signature alone, so a call with bad arguments still has a
    // type and the expression around it can be checked.
    result.type = sig.result == BaseType::Int ? t_int : sig.result == BaseType::Float ? t_float : t_void;
    size_t wanted = sig.parameters.size();
    if (args.size() < wanted) {
        // The message stands at the call's last character. The variadic form names the first
        // missing parameter, whose index is the number of arguments given.
        if (sig.variadic)
            report(DiagnosticKind::too_few_arguments_variadic, at(e.range.end - 1), {sig.parameter_names[args.size()]});
        else
            report(DiagnosticKind::too_few_arguments, at(e.range.end - 1),
                   {std::to_string(wanted), std::to_string(args.size())});
        note_function(*s, name);
        return finish(e, result, named);
    }
    if (args.size() > wanted && !sig.variadic) {
        // Points at the first argument beyond the signature: f(1, 2, 3) for one parameter marks
        // the 2.
        report(DiagnosticKind::too_many_arguments, args[wanted]->range,
               {std::to_string(wanted), std::to_string(args.size())});
        note_function(*s, name);
        return finish(e, result, named);
    }
    for (size_t i = 0; i < args.size(); ++i) {
        Expr& a = arguments_[first + i];
        // A failed argument is passed over, while those after it are still checked.
        if (!a.ok()) continue;
        SourceRange where = args[i]->range;
        if (i >= wanted) {
            // putf's further arguments: any value.
            if (a.type == t_void) report(DiagnosticKind::incomplete_variadic_argument, where, {"void"});
            continue;
        }
        const Type& p = sig.parameters[i];
        auto p_spelled = [&p]() -> std::string { return p.is_string() ? "string" : p.spelling(); };
        bool bad = false;
        if (p.is_string()) {
            if (a.type != t_string) {
                report(DiagnosticKind::format_not_string, where, {spell(a)});
                bad = true;
            }
        } else if (a.type == t_string) {
            continue;  // reported where it stands
        } else if (!p.is_array()) {
            if (a.type == t_void) {
                report(DiagnosticKind::incompatible_argument, where, {"void", p_spelled()});
                bad = true;
            } else if (!arithmetic(a)) {
                report(p.base == BaseType::Int ? DiagnosticKind::pointer_to_int_argument : DiagnosticKind::incompatible_argument,
                       where, {spell(a), p_spelled()});
                bad = true;
            } else {
                convert(a, p.base, Conversion::Site::Argument);
            }
        } else {
            const Type& t = type(a.type);
            // A function's Expr carries t_int only as a filler, so its function field is asked
            // before the type.
            if (a.function != no_id || !t.is_array()) {
                report(arithmetic(a) && base(a) == BaseType::Int ? DiagnosticKind::int_to_pointer_argument
                                                                 : DiagnosticKind::incompatible_argument,
                       where, {spell(a), p_spelled()});
                bad = true;
            } else if (t.base != p.base || t.dims.size() != p.dims.size() ||
                       !std::equal(t.dims.begin() + 1, t.dims.end(), p.dims.begin() + 1)) {
                // The first dimension is not compared, since an array parameter is a pointer in C:
                // int[5][3] suits int[][3], but int[5][4] does not.
                report(DiagnosticKind::incompatible_pointer_argument, where, {spell(a), p_spelled()});
                bad = true;
            }
        }
        if (bad && s->declaration) {
            // The cast holds because s was found to be a function above, and a runtime function,
            // having no declaration, does not get here.
            const auto* def = static_cast<const FuncDef*>(s->declaration);
            const auto& param = def->funcFParams->funcFParamList[i];
            report(DiagnosticKind::note_parameter_here, name_after(*param->defType), {sig.parameter_names[i]});
        }
    }
    return finish(e, result, named);
}

}  // namespace sysy
