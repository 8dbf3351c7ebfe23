// Initialisers: each expression set against the element it initialises,
// braces followed as C does, and the flattened values of a constant's or a
// global's.
#include "analyzer.h"

namespace sysy {

bool Analyzer::element(const TreeNode* exp, BaseType to, uint64_t index, std::vector<InitializerElement>& elements,
                       InitialValues* values, bool& constant, bool constant_needed, SourceRange named) {
    Expr e = required_constant([&] { return init_expression(exp); }, constant_needed);
    elements.push_back({index, exp});
    if (!e.ok()) {
        constant = false;
        return false;
    }
    if (e.function != no_id || (!arithmetic(e) && e.type != t_string)) {
        const SourceRange where = named.end > named.begin ? named : exp->range;
        if (e.type == t_void) report(DiagnosticKind::incompatible_initializer, where, {type(to == BaseType::Int ? t_int : t_float).c_spelling(), "void"});
        else if (to == BaseType::Int) report(DiagnosticKind::pointer_to_int_initializer, where, {"int", spell(e)});
        else report(DiagnosticKind::incompatible_initializer, where, {"float", spell(e)});
        constant = false;
        return false;
    }
    if (e.type == t_string) {
        constant = false;
        return false;
    }
    convert(e, to, Conversion::Site::Initializer);
    if (!e.has_value) {
        if (constant && constant_needed) report(DiagnosticKind::not_constant_initializer, exp->range);
        constant = false;
        return false;
    }
    if (values && constant) values->append(index, e.value);
    return true;
}

void Analyzer::fill(const Init& list, const Type& t, size_t level, uint64_t base, uint64_t size, Symbol& s,
                    std::vector<InitializerElement>& elements, InitialValues* values, bool& constant,
                    bool constant_needed) {
    uint64_t pos = 0;
    const size_t n = t.dims.size();
    bool excess = false;
    for (const TreeNode* item : list.elements) {
        Init child = init_of(item);
        if (pos >= size) {
            if (!excess) report(DiagnosticKind::excess_array_elements, item->range);
            excess = true;
            // Still typed and checked, as clang does.
            int depth = 0;
            if (const TreeNode* e = first_expression(child, depth)) {
                std::vector<InitializerElement> ignored;
                bool c = false;
                element(e, t.base, 0, ignored, nullptr, c, false);
            }
            continue;
        }
        if (child.exp) {
            element(child.exp, t.base, base + pos, elements, values, constant, constant_needed);
            ++pos;
            continue;
        }
        // A braced list: the largest sub-array that starts here.
        size_t k = level + 1;
        uint64_t sub = 1;
        for (; k < n; ++k) {
            sub = 1;
            // Saturated, never 0: a size past 64 bits is no reason to divide by zero.
            // A zero dimension makes it 0, and whatever it would hold excess.
            for (size_t j = k; j < n; ++j)
                sub = t.dims[j] <= 0 ? 0 : sub > UINT64_MAX / uint64_t(t.dims[j]) ? UINT64_MAX : sub * uint64_t(t.dims[j]);
            if (sub == 0 || pos % sub == 0) break;
        }
        if (k >= n) {
            // Braces around one element.
            int depth = 0;
            report(child.elements.empty() ? DiagnosticKind::empty_scalar_initializer : DiagnosticKind::braces_around_scalar,
                   item->range);
            if (const TreeNode* e = first_expression(child, depth))
                element(e, t.base, base + pos, elements, values, constant, constant_needed);
            ++pos;
            continue;
        }
        fill(child, t, k, base + pos, sub, s, elements, values, constant, constant_needed);
        pos += sub;
    }
}

void Analyzer::initializer(Symbol& symbol, const TreeNode* def, const TreeNode* value, bool constant_needed, bool global) {
    if (!value) return;
    const Type& t = symbol.type;
    Init top = init_of(value);
    std::vector<InitializerElement> elements;
    bool constant = true;
    const bool keep_values = constant_needed || global;
    uint64_t count = t.scalar_count();
    // Only the elements that are not zero: as many as the initialiser has.
    InitialValues values(count, t.base);
    InitialValues* kept = keep_values ? &values : nullptr;
    if (!t.is_array()) {
        const TreeNode* exp = top.exp;
        if (!exp) {
            // `int x = {1};`: one expression in as many braces as it likes,
            // clang warns past the first pair.
            if (top.elements.empty()) {
                report(DiagnosticKind::empty_scalar_initializer, value->range);
                return;
            }
            Init first = init_of(top.elements.front());
            if (!first.exp) report(DiagnosticKind::too_many_braces, first.node->range);
            int depth = 0;
            exp = first_expression(first, depth);
            if (top.elements.size() > 1) report(DiagnosticKind::excess_scalar_elements, top.elements[1]->range);
            for (size_t k = 1; k < top.elements.size(); ++k) unanalysed(top.elements[k]);
            if (!exp) return;
        }
        // A scalar's one element needs no list of its own.
        scalar_elements_.clear();
        element(exp, t.base, 0, scalar_elements_, kept, constant, constant_needed,
                top.exp ? symbol.name_range : SourceRange{0, 0});
    } else if (top.exp) {
        report(DiagnosticKind::array_initializer_not_list, symbol.name_range);
        init_expression(top.exp);
        return;
    } else {
        fill(top, t, 0, 0, count, symbol, elements, kept, constant, constant_needed);
        if (facts_) m_.initializers_[def] = std::move(elements);
    }
    if (keep_values && constant && symbol.id != no_id) set_initial(symbol, std::move(values));
}

void Analyzer::set_initial(Symbol& symbol, InitialValues&& values) {
    symbol.initial_values = std::move(values);
    symbol.has_initial = true;
    // The deprecated dense copy, while it costs no more than the symbol.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (symbol.initial_values.size() <= Symbol::dense_initial_limit) symbol.initial = symbol.initial_values.dense();
#pragma GCC diagnostic pop
}

}  // namespace sysy
