// The semantic checks of a parse, whole or recovered: what the command line
// and the language server both report after the parse's own messages. After
// a syntax error the tree lacks the broken items, so a message that may come
// from what was left out (a name they declared, a return inside them) is not
// given.
#ifndef SYSY_RECOVERED_CHECKS_H
#define SYSY_RECOVERED_CHECKS_H

#include <vector>

#include "diagnostic.h"
#include "frontend.h"
#include "semantic_model.h"

namespace sysy {

// The tree the checks run on: the whole one, or what parsed around the
// syntax errors; null when there is neither.
const CompUnit* checked_tree(const ParseResult& parse);

// Whether `d`, a message of the checks on checked_tree(parse), may come
// from an item the recovered tree leaves out.
bool depends_on_dropped(const ParseResult& parse, const Diagnostic& d);

// The same question for many messages: what the parse's errors cover is
// gathered once (nothing at all after a parse without errors), and each
// message is then judged in logarithmic time.
class RecoveryFilter {
public:
    explicit RecoveryFilter(const ParseResult& parse);
    // True when `d` does not depend on what recovery dropped.
    bool keeps(const Diagnostic& d) const;

private:
    bool function_broken(uint32_t offset) const;

    const ParseResult& parse_;
    bool failed_ = false;
    std::vector<bool> error_lines_;  // by line, from 1
    std::vector<uint32_t> errors_;   // where each error of the parse begins, in order
};

// The messages of `model` (made from checked_tree(parse)) that do not
// depend on what recovery dropped, in order.
std::vector<Diagnostic> recovered_checks(const ParseResult& parse, const SemanticModel& model);

}  // namespace sysy

#endif
