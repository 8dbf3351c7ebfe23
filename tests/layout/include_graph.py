#!/usr/bin/env python3
"""The rooms of frontend/ as their includes draw them: a room (a folder) may
include the rooms below it, never one that includes it back. One knot is
allowed and named: the scanner returns the parser's symbols (Flex's class
reads Bison's generated header, as in Bison's calc++), so lex includes
parse's generated parser.hh and driver.h, while the driver owns the scanner.

    include_graph.py FRONTEND_DIR
Prints the rooms and what each includes; fails on any other circle.
"""
import collections
import os
import re
import sys

ALLOWED = {("lex", "parse")}


def main(root):
    where = collections.defaultdict(list)
    for folder, _, files in os.walk(root):
        for f in files:
            where[f].append(os.path.relpath(folder, root))
    edges = collections.defaultdict(dict)
    for folder, _, files in os.walk(root):
        room = os.path.relpath(folder, root).split(os.sep)[0]
        for f in files:
            with open(os.path.join(folder, f), errors="replace") as text:
                for m in re.finditer(r'#include\s+"([^"]+)"', text.read()):
                    name = os.path.basename(m.group(1))
                    if name == "parser.hh":  # generated from parse/parser.y
                        found = ["parse"]
                    else:
                        here = os.path.relpath(folder, root)
                        found = [w for w in where.get(name, []) if w == here] or where.get(name, [])[:1]
                    for w in found:
                        other = w.split(os.sep)[0]
                        if other != room and (room, other) not in ALLOWED:
                            edges[room].setdefault(other, os.path.join(os.path.relpath(folder, root), f) + " includes " + name)
    for room in sorted(edges):
        print("%-12s -> %s" % (room, " ".join(sorted(edges[room]))))
    # A circle is a path back to where it began.
    state, path, circles = {}, [], []

    def visit(room):
        state[room] = "open"
        path.append(room)
        for other in sorted(edges.get(room, {})):
            if state.get(other) == "open":
                circle = path[path.index(other):] + [other]
                circles.append(circle)
            elif other not in state:
                visit(other)
        path.pop()
        state[room] = "done"

    for room in sorted(edges):
        if room not in state:
            visit(room)
    for circle in circles:
        print("circle: " + " -> ".join(circle))
        for a, b in zip(circle, circle[1:]):
            print("    " + edges[a][b])
    return 1 if circles else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "frontend"))
