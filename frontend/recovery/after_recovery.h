// What becomes of recovery's result once the repaired stream is parsed: the
// broken items taken out of the tree, and the messages put in order of place.
#ifndef SYSY_AFTER_RECOVERY_H
#define SYSY_AFTER_RECOVERY_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "diagnostics_engine.h"
#include "recovery.h"
#include "syntax_tree.h"

namespace recovery {

// Takes the innermost item (a top-level item or a block's) around each
// broken range out of `root`; gives every range left out, in order: the
// items', and the broken ranges that lie between items. Without a tree, the
// whole text of `text_size` bytes.
std::vector<SourceRange> leave_out(CompUnit* root, const std::vector<SourceRange>& broken, uint32_t text_size);

// The messages to report, in order of place, each with its notes: `held`
// (the scanner's since the first error) but those an error explains, and
// recovery's own but the echoes of a stray character or of a comment left
// open. `said` holds what was reported before the first error; `text` is
// the file, `end_of_file` the place of its end.
std::vector<sysy::Diagnostic> in_order(const sysy::DiagnosticsEngine& said, std::vector<sysy::Diagnostic> held,
                                       Result& repaired, std::string_view text, uint32_t end_of_file);

}  // namespace recovery

#endif
