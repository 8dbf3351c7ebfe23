#!/usr/bin/env python3
"""--emit=json against its schema and against the outline, through the program.

    check_json.py FRONTEND SCHEMA CORPUS_DIR PROGRAM_OR_DIR...

For every program (the .sy files of each directory given, and the corpus's
programs/ when CORPUS_DIR exists), with and without --fold:
  - the output is one line of valid UTF-8, strict JSON (no NaN or Infinity),
    valid against the schema (python3-jsonschema, draft 2020-12), in pieces
    of 64 levels of the tree, each with the nodes below it cut down to what
    its own schema sees of them (kind, positions, "folded" list) and
    validated as pieces of their own: the whole document's validation in
    parts. (In one piece the validator's time grows with the square of the
    depth: Python 3.11 pays for every level below at each call from C, and a
    corpus program is 4,000 levels deep.)
  - the exit status is the outline's;
  - unfolded, the nodes of each class are as many as the outline has labels
    of it (every node writes its label twice); folded, the nodes and the
    classes in their "folded" lists add up to the same;
  - every line and column is the one of its offset in the file as written,
    every node lies inside its parent, and its name, operator, type and
    string literal are in its text.
Exits 77 (a skip) when jsonschema cannot be imported.
"""
import bisect
import codecs
import collections
import concurrent.futures
import json
import os
import itertools
import subprocess
import sys
import threading
import zlib

try:
    import jsonschema
except ImportError:
    print("skipped: python3-jsonschema is not installed (scripts/test.sh installs it)")
    sys.exit(77)

# The outline's labels that differ from the class names.
OUTLINE_LABEL = {"FuncFParamas": "FuncFParams"}


def strict_constant(name):
    raise ValueError("not JSON: %s" % name)


def outline_counts(text, kinds):
    counts = collections.Counter()
    for line in text.split(b"\n"):
        label = line.lstrip(b"-").decode("utf-8", "replace")
        label = OUTLINE_LABEL.get(label, label)
        if label in kinds:
            counts[label] += 1
    return {k: n // 2 for k, n in counts.items()}


def latin1_fallback(error):
    """One byte that begins no UTF-8 sequence: the character of its number."""
    return chr(error.object[error.start]), error.start + 1


codecs.register_error("sysy-latin1", latin1_fallback)


def as_json_text(data):
    """Bytes as the JSON writer gives them: UTF-8 as it is, other bytes as Latin-1."""
    return data.decode("utf-8", "sysy-latin1")


def nodes(tree):
    """(node, parent) for every node, without recursion."""
    todo = [(tree, None)]
    while todo:
        node, parent = todo.pop()
        yield node, parent
        for key, value in node.items():
            if isinstance(value, dict) and key not in ("begin", "end"):
                todo.append((value, node))
            elif isinstance(value, list) and key not in ("folded", "initial"):
                todo.extend((element, node) for element in value)


DOCUMENT, NODE, KINDS = None, None, None


def load(schema_path):
    """The validator and the class names, once per worker process."""
    global DOCUMENT, NODE, KINDS
    with open(schema_path) as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    DOCUMENT = jsonschema.Draft202012Validator(schema)
    node = dict(schema)
    del node["properties"], node["required"], node["additionalProperties"], node["type"]
    node["$ref"] = "#/$defs/node"
    NODE = jsonschema.Draft202012Validator(node)
    KINDS = set(schema["$defs"]["kind"]["enum"])
    # The decoder recurses once per level of the tree: it runs on a thread of
    # its own with room for that.
    sys.setrecursionlimit(1000000)
    threading.stack_size(1 << 30)


def on_big_stack(work):
    """work(), on a thread with the stack load() asked for."""
    outcome = {}

    def run():
        try:
            outcome["value"] = work()
        except Exception as e:  # handed to the caller
            outcome["error"] = e

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


# Levels of the tree validated in one piece.
PIECE = 64


def stub(node):
    """A node as its parent's schema sees it: kind, positions, folded list."""
    return {key: node[key] for key in ("kind", "begin", "end", "folded") if key in node}


def piece(node, levels, below):
    """`node`'s subtree down to `levels` levels; the nodes under it become
    stubs here and are added to `below`, to be validated as pieces of their own."""
    def child(value):
        if levels > 1:
            return piece(value, levels - 1, below)
        below.append(value)
        return stub(value)

    out = {}
    for key, value in node.items():
        if isinstance(value, dict) and key not in ("begin", "end"):
            out[key] = child(value)
        elif isinstance(value, list) and key not in ("folded", "initial"):
            out[key] = [child(element) for element in value]
        else:
            out[key] = value
    return out


def schema_faults(doc):
    """At most three faults against the schema, with where they are."""
    tree, below, faults = doc["tree"], [], []
    parts = [(DOCUMENT, dict(doc, tree=piece(tree, PIECE, below)) if isinstance(tree, dict) else doc)]
    while parts and len(faults) < 3:
        validator, part = parts.pop()
        for e in itertools.islice(validator.iter_errors(part), 3 - len(faults)):
            faults.append("%s at %s %s" % (e.message[:200], part.get("kind", "the document"),
                                           "/".join(map(str, e.absolute_path))))
        while below and not parts:
            parts.append((NODE, piece(below.pop(), PIECE, below)))
    return faults


def check(frontend, path):
    """The faults found in `path`'s JSON, as lines."""
    kinds = KINDS
    faults = []
    with open(path, "rb") as f:
        source = f.read()
    line_starts = [0] + [i + 1 for i, byte in enumerate(source) if byte == 0x0A]
    outline = subprocess.run([frontend, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    expected = outline_counts(outline.stdout, kinds) if outline.returncode == 0 else None
    # The last run is of the analysed program (--diagnostics=json): its
    # nodes carry types, values, initial values and declarations too, and
    # its status is the semantic checks' as well. Of the corpus, a fixed
    # quarter of the programs has it, to keep the test's time. The others
    # take the established messages, whose status is the outline's.
    runs = [(False, False), (True, False)]
    if "/programs/" not in path or zlib.crc32(path.encode()) % 4 == 0:
        runs.append((False, True))
    for fold, analysed in runs:
        args = [frontend, "--emit=json"] + (["--fold"] if fold else []) + (
            ["--diagnostics=json"] if analysed else ["--diagnostics=bison"]) + [path]
        run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        where = "%s%s%s" % (path, " --fold" if fold else "", " --diagnostics=json" if analysed else "")
        if not analysed and run.returncode != outline.returncode:
            faults.append("%s: exit status %d, the outline's %d" % (where, run.returncode, outline.returncode))
        if run.stdout.count(b"\n") != 1 or not run.stdout.endswith(b"\n"):
            faults.append("%s: not one line" % where)
        try:
            doc = on_big_stack(lambda: json.loads(run.stdout.decode("utf-8"), parse_constant=strict_constant))
        except ValueError as e:
            faults.append("%s: %s" % (where, e))
            continue
        errors = schema_faults(doc)
        faults += ["%s: schema: %s" % (where, e) for e in errors]
        if errors or doc["fold"] != fold:
            continue
        if expected is None:
            if doc["tree"] is not None:
                faults.append("%s: a tree after a failed parse" % where)
            continue
        counts = collections.Counter()
        declarations = {node["begin"]["offset"] for node, _ in nodes(doc["tree"])
                        if node["kind"] in ("ConstDef", "VarDef", "FuncFParam", "FuncDef")}
        for node, parent in nodes(doc["tree"]):
            if analysed and isinstance(node.get("declaration"), int) and node["declaration"] not in declarations:
                faults.append("%s: %s's declaration %d begins no declaring node" % (
                    where, node["kind"], node["declaration"]))
            if not analysed and any(k in node for k in ("value", "initial", "declaration")):
                faults.append("%s: semantic facts without --diagnostics" % where)
            counts[node["kind"]] += 1
            counts.update(node.get("folded", []))
            for key in ("begin", "end"):
                at = node[key]
                line = bisect.bisect_right(line_starts, at["offset"])
                column = at["offset"] - line_starts[line - 1] + 1
                if (at["line"], at["column"]) != (line, column):
                    faults.append("%s: %s %s at offset %d says %d:%d, not %d:%d" % (
                        where, node["kind"], key, at["offset"], at["line"], at["column"], line, column))
            text = source[node["begin"]["offset"]:node["end"]["offset"]]
            for key in ("identifier", "op", "type"):
                if key not in node or (key == "type" and node["kind"] != "DefType"):
                    continue
                # A rewritten timing statement calls _sysy_starttime where the
                # file says starttime.
                word = node[key].replace("_sysy_", "", 1).encode()
                if word not in text:
                    faults.append("%s: %s %s %r is not in its text %r" % (where, node["kind"], key, word, text[:80]))
            if "stringConst" in node and not (text.startswith(b'"') and text.endswith(b'"')):
                faults.append("%s: a string literal's text is %r" % (where, text[:80]))
            if "stringConst" in node and node.get("stringConstAsWritten") != as_json_text(text):
                faults.append("%s: stringConstAsWritten %r is not the literal's text %r" % (
                    where, node.get("stringConstAsWritten"), text[:80]))
            if parent and not (parent["begin"]["offset"] <= node["begin"]["offset"]
                               <= node["end"]["offset"] <= parent["end"]["offset"]):
                faults.append("%s: %s lies outside its parent %s" % (where, node["kind"], parent["kind"]))
        if dict(counts) != expected:
            differ = {k: (counts.get(k, 0), expected.get(k, 0)) for k in set(counts) | set(expected)
                      if counts.get(k, 0) != expected.get(k, 0)}
            faults.append("%s: nodes per class (json, outline) differ: %s" % (where, differ))
    return faults


def self_check(frontend):
    """The checker must see faults: a few planted ones, deep and shallow."""
    program = "int main() { return " + " + ".join(["1"] * 100) + "; }"
    text = subprocess.run([frontend, "--emit=json", "--fold", "-"], input=program.encode(),
                          stdout=subprocess.PIPE).stdout

    def fresh():
        """The document, its first top-level node and a node 90 levels down."""
        doc = json.loads(text)
        depth = {id(doc["tree"]): 0}
        for node, parent in nodes(doc["tree"]):
            if parent:
                depth[id(node)] = depth[id(parent)] + 1
            if depth[id(node)] == 90:  # far below the first piece
                return doc, (doc["tree"]["declDefList"][0], node)
        raise AssertionError("no node 90 levels down")

    if schema_faults(fresh()[0]):
        return "the schema check rejects a valid document"
    plants = [
        ("a member no class has", lambda n: n.update(bogus=1)),
        ("a float as an int", lambda n: n.update(intNum=1.5)),
        ("a position without its line", lambda n: n["begin"].pop("line")),
        ("a folded list that does not begin with the member's class", lambda n: n.update(folded=["Cond"])),
    ]
    for what, plant in plants:
        for which in ("shallow", "deep"):
            doc, targets = fresh()
            plant(targets[which == "deep"])
            if not schema_faults(doc):
                return "the schema check missed %s in a %s node" % (what, which)
    return None


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    frontend, schema_path, corpus = argv[1], argv[2], argv[3]
    load(schema_path)  # a broken schema fails here, once
    trouble = self_check(frontend)
    if trouble:
        print(trouble)
        return 1
    places = list(argv[4:])
    if os.path.isdir(os.path.join(corpus, "programs")):
        places.append(os.path.join(corpus, "programs"))
    else:
        print("no corpus at %s: checking the project's own programs only" % corpus)
    paths = []
    for place in places:
        if os.path.isdir(place):
            paths += sorted(os.path.join(place, n) for n in os.listdir(place) if n.endswith(".sy"))
        else:
            paths.append(place)
    # Processes, not threads: validating is Python's own work.
    with concurrent.futures.ProcessPoolExecutor(max_workers=min(8, os.cpu_count() or 1), initializer=load,
                                                initargs=(schema_path,)) as pool:
        results = list(pool.map(check, [frontend] * len(paths), paths, chunksize=4))
    faults = [fault for result in results for fault in result]
    for fault in faults[:50]:
        print(fault)
    print("%d programs, %d faults" % (len(paths), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
