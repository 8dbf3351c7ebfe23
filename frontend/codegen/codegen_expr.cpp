// Expressions: what the model folded is a constant; the rest is lowered
// operand by operand, left to right as clang evaluates them, each converted
// where the model notes a conversion. int arithmetic wraps (no nsw), / and
// % are sdiv and srem, float arithmetic stays in single precision; && and
// || branch, as C's short-circuit asks.
#include "codegen_internal.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>

namespace sysy::codegen {

// The model's value is the one before the conversion noted on the node, so that is applied here:
// an int 3 converted to float comes back as 3.0. Callers must not convert the result again.
std::optional<ConstantValue> FunctionBuilder::folded(const TreeNode& real) const {
    std::optional<ConstantValue> value = m_.model.value_of(real);
    if (!value) return value;
    if (const Conversion* c = m_.model.conversion_of(real)) value = value->converted(c->to);
    return value;
}

llvm::Value* FunctionBuilder::rvalue(const TreeNode& node) {
    const TreeNode* real = SemanticModel::resolve(node);
    return deep([&] { return rvalue_of_resolved(*real); });
}

// Acts only when the noted target differs from the type the value has, so a value already in that
// type, a null and a call's void result come back as they are.
llvm::Value* FunctionBuilder::convert(llvm::Value* value, const TreeNode& real) {
    const Conversion* c = m_.model.conversion_of(real);
    if (!c || !value) return value;
    if (c->to == BaseType::Float && value->getType()->isIntegerTy()) return b_.CreateSIToFP(value, m_.f32, "conv");
    if (c->to == BaseType::Int && value->getType()->isFloatTy()) return b_.CreateFPToSI(value, m_.i32, "conv");
    return value;
}

llvm::Value* FunctionBuilder::rvalue_of_resolved(const TreeNode& real) {
    if (auto known = folded(real)) return m_.constant(*known);
    llvm::Value* v = nullptr;
    switch (real.node_kind()) {
    case NodeKind::LVal: v = load(static_cast<const LVal&>(real)); break;
    case NodeKind::UnaryExp: {
        const auto& e = static_cast<const UnaryExp&>(real);
        switch (e.kind()) {
        case UnaryExp::Kind::Call: v = call(e); break;
        case UnaryExp::Kind::Unary: v = unary(e); break;
        case UnaryExp::Kind::String: {
            const std::string* bytes = m_.model.string_value(e);
            v = m_.string_literal(bytes ? *bytes : std::string());
            break;
        }
        case UnaryExp::Kind::Primary: v = rvalue(*e.primaryExp); break;
        }
        break;
    }
    case NodeKind::MulExp: {
        const auto& e = static_cast<const MulExp&>(real);
        v = arithmetic(e, *e.mulExp, *e.unaryExp, e.op == OP_MUL ? '*' : e.op == OP_DIV ? '/' : '%');
        break;
    }
    case NodeKind::AddExp: {
        const auto& e = static_cast<const AddExp&>(real);
        v = arithmetic(e, *e.addExp, *e.mulExp, e.op == OP_ADD ? '+' : '-');
        break;
    }
    case NodeKind::RelExp:
    case NodeKind::EqExp:
    case NodeKind::LAndExp:
    // truth() gives an i1 and these are ints, hence the widening to 0 or 1. truth() has to return
    // for each of these kinds itself: its fallback calls this method, and the two would recurse
    // without end.
    case NodeKind::LOrExp: v = b_.CreateZExt(truth(real), m_.i32, "conv"); break;
    default: break;
    }
    // Callers such as arithmetic() ask the result for its type without testing for null, so a node
    // that gave no value becomes poison.
    if (!v) return llvm::PoisonValue::get(m_.i32);  // nothing the checks accept
    return convert(v, real);
}

// Nothing is converted here: rvalue() has applied what the model notes, and LLVM needs operands of
// one type, so a float on either side must mean float on both.
llvm::Value* FunctionBuilder::arithmetic(const TreeNode&, const TreeNode& left, const TreeNode& right, int op) {
    llvm::Value* l = rvalue(left);
    llvm::Value* r = rvalue(right);
    if (l->getType()->isFloatTy() || r->getType()->isFloatTy()) {
        switch (op) {
        case '+': return b_.CreateFAdd(l, r, "add");
        case '-': return b_.CreateFSub(l, r, "sub");
        case '*': return b_.CreateFMul(l, r, "mul");
        case '/': return b_.CreateFDiv(l, r, "div");
        default: return b_.CreateFRem(l, r, "rem");
        }
    }
    switch (op) {
    case '+': return b_.CreateAdd(l, r, "add");
    case '-': return b_.CreateSub(l, r, "sub");
    case '*': return b_.CreateMul(l, r, "mul");
    case '/': return b_.CreateSDiv(l, r, "div");
    default: return b_.CreateSRem(l, r, "rem");
    }
}

llvm::Value* FunctionBuilder::compare(const TreeNode& left, const TreeNode& right, relop op) {
    llvm::Value* l = rvalue(left);
    llvm::Value* r = rvalue(right);
    if (l->getType()->isFloatTy() || r->getType()->isFloatTy()) {
        // != is unordered, as C's: NaN != x holds.
        switch (op) {
        case OP_LE: return b_.CreateFCmpOLE(l, r, "cmp");
        case OP_LT: return b_.CreateFCmpOLT(l, r, "cmp");
        case OP_GE: return b_.CreateFCmpOGE(l, r, "cmp");
        case OP_GT: return b_.CreateFCmpOGT(l, r, "cmp");
        case OP_EQU: return b_.CreateFCmpOEQ(l, r, "cmp");
        case OP_NE: return b_.CreateFCmpUNE(l, r, "cmp");
        }
    }
    switch (op) {
    case OP_LE: return b_.CreateICmpSLE(l, r, "cmp");
    case OP_LT: return b_.CreateICmpSLT(l, r, "cmp");
    case OP_GE: return b_.CreateICmpSGE(l, r, "cmp");
    case OP_GT: return b_.CreateICmpSGT(l, r, "cmp");
    case OP_EQU: return b_.CreateICmpEQ(l, r, "cmp");
    case OP_NE: return b_.CreateICmpNE(l, r, "cmp");
    }
    return b_.CreateICmpNE(l, r, "cmp");
}

// UNE against 0.0 counts NaN as true and -0.0 as false. An i1 is a truth value already and is not
// tested again.
llvm::Value* FunctionBuilder::truth_of_value(llvm::Value* v) {
    if (v->getType()->isFloatTy()) return b_.CreateFCmpUNE(v, llvm::ConstantFP::get(m_.f32, 0.0), "tobool");
    if (v->getType()->isIntegerTy(1)) return v;
    return b_.CreateICmpNE(v, llvm::ConstantInt::get(v->getType(), 0), "tobool");
}

// Gives a condition as an i1 without a detour through int: comparisons, &&, || and ! are answered
// here, other kinds are computed as values and tested against zero.
llvm::Value* FunctionBuilder::truth(const TreeNode& node) {
    const TreeNode* real = SemanticModel::resolve(node);
    return deep([&]() -> llvm::Value* {
        if (auto known = folded(*real)) return llvm::ConstantInt::get(m_.i1, known->is_zero() ? 0 : 1);
        switch (real->node_kind()) {
        case NodeKind::RelExp: {
            const auto& e = static_cast<const RelExp&>(*real);
            return compare(*e.relExp, *e.addExp, e.op);
        }
        case NodeKind::EqExp: {
            const auto& e = static_cast<const EqExp&>(*real);
            return compare(*e.eqExp, *e.relExp, e.op);
        }
        case NodeKind::LAndExp: {
            const auto& e = static_cast<const LAndExp&>(*real);
            return logical_value(e, true, *e.lAndExp, *e.eqExp);
        }
        case NodeKind::LOrExp: {
            const auto& e = static_cast<const LOrExp&>(*real);
            return logical_value(e, false, *e.lOrExp, *e.lAndExp);
        }
        case NodeKind::UnaryExp: {
            const auto& e = static_cast<const UnaryExp&>(*real);
            if (e.kind() == UnaryExp::Kind::Unary && e.unaryOp->op == OP_NOT)
                return b_.CreateNot(truth(*e.unaryExp), "lnot");
            break;
        }
        default: break;
        }
        return truth_of_value(rvalue_of_resolved(*real));
    });
}

// Used where && or || is needed as a value, not a jump. With a && b, a false left goes straight to
// `end` and arrives as 0, with b not evaluated; with a || b, a true left arrives as 1.
llvm::Value* FunctionBuilder::logical_value(const TreeNode&, bool is_and, const TreeNode& left, const TreeNode& right) {
    llvm::BasicBlock* rhs = new_block(is_and ? "land.rhs" : "lor.rhs");
    llvm::BasicBlock* end = new_block(is_and ? "land.end" : "lor.end");
    if (is_and) branch(left, rhs, end);
    else branch(left, end, rhs);
    enter(rhs);
    llvm::Value* value = truth(right);
    // Taken after truth(right), which may open blocks of its own for a nested && or ||: the edge
    // into `end` then leaves from the last of these, not from `rhs`.
    llvm::BasicBlock* rhs_end = b_.GetInsertBlock();
    b_.CreateBr(end);
    enter(end);
    llvm::PHINode* phi = b_.CreatePHI(m_.i1, 2, is_and ? "land" : "lor");
    // The jumps to `end` are all in place by now, and there need not be two: in a && b && c the
    // left part jumps there from a's test and from b's, giving the phi 0, 0 and c's value. A left
    // side folded to true leaves `rhs_end` alone.
    for (llvm::BasicBlock* from : llvm::predecessors(end))
        phi->addIncoming(from == rhs_end ? value : llvm::ConstantInt::get(m_.i1, is_and ? 0 : 1), from);
    return phi;
}

// Lowers a condition to jumps, so that an operand of && or || jumps as soon as it decides. For a
// || b, a true goes to if_true at once and a false goes on to lor.lhs.false, where b chooses
// between the two targets.
void FunctionBuilder::branch(const TreeNode& node, llvm::BasicBlock* if_true, llvm::BasicBlock* if_false) {
    const TreeNode* real = SemanticModel::resolve(node);
    deep([&] {
        if (auto known = folded(*real)) {
            b_.CreateBr(known->is_zero() ? if_false : if_true);
        } else if (auto* o = node_cast<LOrExp>(real); o && o->lOrExp) {
            llvm::BasicBlock* next = new_block("lor.lhs.false");
            branch(*o->lOrExp, if_true, next);
            enter(next);
            branch(*o->lAndExp, if_true, if_false);
        } else if (auto* a = node_cast<LAndExp>(real); a && a->lAndExp) {
            llvm::BasicBlock* next = new_block("land.lhs.true");
            branch(*a->lAndExp, next, if_false);
            enter(next);
            branch(*a->eqExp, if_true, if_false);
        } else if (auto* u = node_cast<UnaryExp>(real);
                   u && u->kind() == UnaryExp::Kind::Unary && u->unaryOp->op == OP_NOT) {
            // No instruction for the !, only swapped targets: !(a && b) reaches if_true as soon as
            // a is false.
            branch(*u->unaryExp, if_false, if_true);
        } else {
            b_.CreateCondBr(truth(*real), if_true, if_false);
        }
    });
    // The block now ends in a jump, so nothing may be added to it. The caller must enter() a block
    // before emitting more, as the recursive calls above do between operands.
    b_.ClearInsertionPoint();
}

llvm::Value* FunctionBuilder::unary(const UnaryExp& e) {
    switch (e.unaryOp->op) {
    case OP_POS: return rvalue(*e.unaryExp);
    case OP_NEG: {
        llvm::Value* v = rvalue(*e.unaryExp);
        // Not 0.0 - v, which gives +0.0 for v = 0.0 where negation gives -0.0.
        if (v->getType()->isFloatTy()) return b_.CreateFNeg(v, "fneg");
        return b_.CreateSub(llvm::ConstantInt::get(m_.i32, 0), v, "sub");
    }
    case OP_NOT: return b_.CreateZExt(b_.CreateNot(truth(*e.unaryExp), "lnot"), m_.i32, "lnot.ext");
    }
    return nullptr;
}

llvm::Value* FunctionBuilder::index(const TreeNode& exp) {
    // Sign-extended, so that a subscript of -1 stays -1 in 64 bits and does not become 4294967295.
    return b_.CreateSExt(rvalue(exp), m_.i64, "idxprom");
}

llvm::Value* FunctionBuilder::address(const LVal& v) {
    const Symbol* s = m_.model.declaration_of(v);
    llvm::Value* base = s ? m_.storage(*s) : nullptr;
    if (!base) return llvm::PoisonValue::get(m_.ptr);
    if (v.expList.empty()) return base;
    std::vector<llvm::Value*> indices;
    indices.reserve(v.expList.size() + 1);
    // An array parameter points at its first row; an array of the
    // program's is the whole array, entered with a first index 0.
    llvm::Type* stepped = s->type.open_first ? m_.row_type(s->type) : m_.object_type(s->type);
    if (!s->type.open_first) indices.push_back(llvm::ConstantInt::get(m_.i64, 0));
    for (const auto& i : v.expList) indices.push_back(index(*i));
    // For int a[2][3], a[1][2] steps with 0, 1, 2 through the whole array; for a parameter int
    // a[][3] it steps with 1, 2 through rows of three. Both land 1 * 3 + 2 = 5 ints past the base.
    return b_.CreateInBoundsGEP(stepped, base, indices, "arrayidx");
}

llvm::Value* FunctionBuilder::load(const LVal& v) {
    const Symbol* s = m_.model.declaration_of(v);
    if (!s) return nullptr;
    llvm::Value* place = address(v);
    // An array named whole or in part is its address, as C passes it.
    if (s->type.is_array() && v.expList.size() < s->type.dims.size()) return place;
    // Reached by a scalar or with a subscript for each dimension: of int a[2][3], a[1] has
    // returned its address above and a[1][2] is loaded.
    return b_.CreateLoad(m_.scalar_type(s->type.base), place, local_name(s->name));
}

// `flat` counts scalars from `base` whatever the dimensions: element [1][2] of int[2][3] is 1 * 3
// + 2 = 5.
llvm::Value* FunctionBuilder::element_address(llvm::Value* base, const Type& type, uint64_t flat) {
    return b_.CreateInBoundsGEP(m_.scalar_type(type.base), base, llvm::ConstantInt::get(m_.i64, flat), "arrayinit");
}

llvm::Value* FunctionBuilder::call(const UnaryExp& e) {
    const Symbol* s = m_.model.declaration_of(e);
    if (!s || !s->is_function()) return nullptr;
    static const HandleList<Exp> none;
    const HandleList<Exp>& args = e.funcRParams ? e.funcRParams->expList : none;
    // Saved because locate() moves the builder to the call's own place. That happens only after
    // the arguments are lowered, so their code keeps the statement's location, which is put back
    // at the end for what follows.
    llvm::DebugLoc statement_location = b_.getCurrentDebugLocation();
    llvm::Value* result = nullptr;
    bool timing = s->runtime == RuntimeFunction::starttime || s->runtime == RuntimeFunction::stoptime;
    if (timing && s->signature.parameters.empty()) {
        // starttime() as a call of its own: the runtime takes the line.
        locate(e);
        result = b_.CreateCall(m_.timing_function(s->runtime),
                               {llvm::ConstantInt::get(m_.i32, m_.line_of(e.range.begin))});
    } else {
        const Signature& sig = s->signature;
        std::vector<llvm::Value*> values;
        values.reserve(args.size());
        for (size_t k = 0; k < args.size(); ++k) {
            llvm::Value* value = rvalue(*args[k]);
            // putf's further arguments as C passes a variadic float: a double.
            if (k >= sig.parameters.size() && value->getType()->isFloatTy())
                value = b_.CreateFPExt(value, m_.f64, "conv");
            values.push_back(value);
        }
        locate(e);
        llvm::Function* fn = m_.function(*s);
        result = b_.CreateCall(fn, values);
    }
    b_.SetCurrentDebugLocation(statement_location);
    return result;
}

}  // namespace sysy::codegen
