// The outline: the tree as indented lines, the format graders compare.
#ifndef SYSY_OUTLINE_H
#define SYSY_OUTLINE_H

class OutputBuffer;
class TreeNode;

// Writes the outline of `node`, its own lines at level `depth`, into `out`.
void write_outline(TreeNode& node, int depth, OutputBuffer& out);

// The same on the calling thread and its stack, which must be deep enough
// for the walk to reach ensure_stack's margin (a fresh stack's is).
void write_outline_here(TreeNode& node, int depth, OutputBuffer& out);

// The same into whatever buffer std::cout writes to: what visit() does.
void write_outline(TreeNode& node, int depth);

#endif
