#include "parallel_outline.h"

#include <algorithm>

#include "jobs.h"
#include "line_writer.h"
#include "ordered_blocks.h"
#include "outline.h"
#include "output.h"
#include "syntax_tree.h"

namespace parallel_outline {

namespace {

constexpr char dashes[33] = "--------------------------------";

// A run's source: some 4 KB make about 230 KB of outline, enough to keep the
// cost of handing a block over small and few enough that the blocks in
// memory stay a few megabytes.
constexpr size_t run_bytes = size_t(4) << 10;

}  // namespace

std::vector<Run> runs_of(const CompUnit& unit, size_t bytes) {
    std::vector<Run> runs;
    const auto& items = unit.declDefList;
    size_t first = 0;
    uint32_t begin = items.empty() ? 0 : items.front()->range.begin;
    for (size_t i = 0; i < items.size(); ++i) {
        uint32_t end = items[i]->range.end;
        if (end - begin >= bytes || i + 1 == items.size()) {
            runs.push_back({first, i + 1});
            first = i + 1;
            if (first < items.size()) begin = items[first]->range.begin;
        }
    }
    return runs;
}

bool write_items(const CompUnit& unit, const std::function<void(OutputBuffer&)>& open,
                 const std::function<void(size_t, OutputBuffer&)>& item,
                 const std::function<void(OutputBuffer&)>& close, OutputBuffer& out) {
    sysy::Jobs jobs = sysy::jobs();
    if (jobs.threads < 2 || unit.declDefList.size() < 2) return false;
    if (!jobs.forced && unit.range.end - unit.range.begin < worth_it) return false;
    jobs.threads = sysy::affordable_threads(jobs.threads, unit.range.end - unit.range.begin);
    if (jobs.threads < 2) return false;
    // Forced, a small program still gives every thread some runs.
    size_t bytes = run_bytes;
    if (jobs.forced) bytes = std::min(bytes, (unit.range.end - unit.range.begin) / (4 * size_t(jobs.threads)));
    std::vector<Run> runs = runs_of(unit, bytes);
    if (runs.size() < 2) return false;
    auto render = [&](size_t r, OutputBuffer& block) {
        for (size_t i = runs[r].first; i < runs[r].last; ++i) item(i, block);
    };
    if (!ordered_blocks::write(runs.size(), jobs.threads, render, open, out)) return false;
    close(out);
    return true;
}

bool write(TreeNode& node, int depth, OutputBuffer& out) {
    auto* unit = dynamic_cast<CompUnit*>(&node);
    if (!unit) return false;
    // As a CompUnit's frame: its label, its items one level deeper, its label.
    auto label = [&](OutputBuffer& o) {
        line_writer::line(o, dashes, depth > 0 ? static_cast<size_t>(depth) : 0, "CompUnit");
    };
    return write_items(
        *unit, label, [&](size_t i, OutputBuffer& block) { write_outline_here(*unit->declDefList[i], depth + 1, block); },
        label, out);
}

}  // namespace parallel_outline
