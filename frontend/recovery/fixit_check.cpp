// A fix-it is offered only where it mends: the text with it applied is
// scanned again around its place and run through the tables from the
// settled stack (the repairs before it applied), and it must take every
// token of its statement on its line. A fix-it that leaves an error there
// (a ')' put in where it closes the wrong parenthesis) is dropped.
#include "recoverer.h"

namespace recovery {

bool Recoverer::fix_holds(const sysy::FixIt& fix, const Placed& wrong) const {
    if (!options_.scan) return true;  // nothing to scan with: as offered
    std::vector<Placed> all(stream_.begin() + static_cast<std::ptrdiff_t>(settled_), stream_.end());
    all.push_back(wrong);
    for (const Placed& p : peek(fix_reach)) all.push_back(p);
    // The tokens scanned again: from the one that touches the fix-it's
    // begin to the one after its end (which an edit may run together).
    size_t lo = 0;
    while (lo < all.size() && !(all[lo].source >= 0 && all[lo].end >= fix.range.begin)) ++lo;
    if (lo == all.size()) return false;
    size_t hi = lo;
    while (hi < all.size() && !(all[hi].source >= 0 && all[hi].begin >= fix.range.end)) ++hi;
    if (hi == all.size()) return false;
    size_t last = all[hi].kind == k_.end ? hi : hi + 1;  // one past the tokens scanned again
    const uint32_t begin = std::min(all[lo].begin, fix.range.begin);
    const uint32_t end = last > lo ? std::max(all[last - 1].end, fix.range.end) : fix.range.end;
    // The tokens of a rewritten timing statement share its text: all of
    // them are in what is scanned again.
    while (last < all.size() && all[last].kind != k_.end && all[last].begin < end) ++last;
    for (size_t i = lo; i < last; ++i)
        if (all[i].source < 0) return false;  // a token an earlier repair made up: no text to scan
    std::string text(source_.text_of({begin, fix.range.begin}));
    text += fix.replacement;
    text += source_.text_of({fix.range.end, end});
    std::vector<int> kinds;
    if (!options_.scan(text, kinds)) return false;

    std::vector<Placed> sequence(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(lo));
    for (int kind : kinds) sequence.push_back({kind, -1, fix.range.begin, fix.range.begin});
    size_t need = sequence.size();
    // Past the fix-it: the rest of its statement on its line, and one token
    // at least. A statement the scanned part ends (a ';' put in) ends it.
    auto ends_statement = [&](int kind) { return kind == k_.semicolon || kind == k_.blb || kind == k_.brb; };
    size_t before_fix = 0;
    for (size_t i = lo; i < last && all[i].end <= fix.range.begin; ++i) ++before_fix;
    bool ended = false;
    for (size_t i = before_fix; i < kinds.size(); ++i) ended = ended || ends_statement(kinds[i]);
    const uint32_t line = source_.position(fix.range.begin).line;
    size_t extra = 0;
    for (size_t k = last; k < all.size(); ++k) {
        if (extra >= 1 && (ended || source_.position(all[k].begin).line != line)) break;
        sequence.push_back(all[k]);
        ++need;
        ++extra;
        if (all[k].kind == k_.end) break;
        ended = ended || ends_statement(all[k].kind);
    }
    size_t reach = trial(sequence, settled_stack_, settled_stack_.size(), settled_);
    return reach == std::numeric_limits<size_t>::max() || reach >= need ||
           (sequence[reach].kind == k_.end && reach >= lo + kinds.size());
}

}  // namespace recovery
