#!/usr/bin/env python3
"""The language server through its protocol, with the small client of
lsp_client.py: the lifecycle and its errors, broken messages, documents
opened and edited in full and in pieces, every feature, positions in UTF-16
and UTF-8, cancellation, superseded work and a large document beside a
small one.

    protocol_test.py SYSY_LSP [TEST...]
"""
import json
import os
import sys
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Client, ProtocolError  # noqa: E402

SERVER = None
URI = "file:///work/prog.sy"

PROGRAM = """\
int g = 1; float fa[2][3];
const int N = 4, M[2] = {1, 2};
/* a block
   comment */
int add(int a, float b[][3]) {
  int x = a + b[0][1];
  // one
  // two
  if (x > 0) {
    const float h = 0.5;
    x = x + 1;
  }
  return x;
}
int main() {
  putint(add(g, fa));
  return 0;
}
"""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def expect_equal(got, wanted, what):
    if got != wanted:
        raise Failure("%s: got %r, wanted %r" % (what, got, wanted))


def started(capabilities=None):
    client = Client([SERVER])
    result = client.initialize(capabilities)
    return client, result


def error_code(answer):
    check("error" in answer, "an error, got %r" % answer)
    return answer["error"]["code"]


def full_range(text):
    lines = text.split("\n")
    return {"start": {"line": 0, "character": 0}, "end": {"line": len(lines), "character": 0}}


def decode_tokens(data, legend, text):
    """(line, character, length, type, modifiers, text) of each token, the
    text taken on UTF-16 code units."""
    lines = text.split("\n")
    tokens = []
    line = character = 0
    for i in range(0, len(data), 5):
        delta_line, delta_start, length, type_index, modifiers = data[i:i + 5]
        line += delta_line
        character = delta_start if delta_line else character + delta_start
        units = lines[line].encode("utf-16-le")
        spelled = units[2 * character:2 * (character + length)].decode("utf-16-le")
        tokens.append((line, character, length, legend["tokenTypes"][type_index], modifiers, spelled))
    return tokens


# ---- The tests ----

def test_lifecycle():
    client = Client([SERVER])
    # Before initialize: requests get ServerNotInitialized, notifications nothing.
    client.open(URI, "int main() { return 0; }\n")
    expect_equal(error_code(client.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})),
                 -32002, "a request before initialize")
    result = client.initialize()
    caps = result["capabilities"]
    expect_equal(caps["positionEncoding"], "utf-16", "the default position encoding")
    expect_equal(caps["textDocumentSync"]["change"], 2, "incremental sync")
    for provider in ("documentSymbolProvider", "workspaceSymbolProvider", "foldingRangeProvider",
                     "selectionRangeProvider", "semanticTokensProvider"):
        check(caps.get(provider), "advertises " + provider)
    expect_equal(result["serverInfo"]["name"], "sysy-lsp", "the server's name")
    expect_equal(error_code(client.request("initialize", {"capabilities": {}})), -32600, "initialize twice")
    # The document opened too early was never opened.
    expect_equal(error_code(client.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})),
                 -32602, "a request on a document that is not open")
    expect_equal(client.result("shutdown"), None, "shutdown's result")
    expect_equal(error_code(client.request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})),
                 -32600, "a request after shutdown")
    client.notify("exit")
    expect_equal(client.wait(), 0, "exit after shutdown")

    # exit without shutdown: 1; the end of the input without exit: 1, or 0
    # after shutdown.
    client, _ = started()
    client.notify("exit")
    expect_equal(client.wait(), 1, "exit without shutdown")
    client, _ = started()
    client.close_input()
    expect_equal(client.wait(), 1, "the input ends without shutdown")
    client, _ = started()
    client.result("shutdown")
    client.close_input()
    expect_equal(client.wait(), 0, "the input ends after shutdown")
    client = Client([SERVER])
    client.notify("exit")
    expect_equal(client.wait(), 1, "exit before initialize")


def test_broken_messages():
    client, _ = started()
    client.open(URI, PROGRAM)

    def raw(data):
        client.send_bytes(data)
        return client.wait_for(lambda m: "error" in m and m.get("id") is None, what="an error for %r" % data[:40])

    cases = [
        (b"Content-Type: text/plain\r\n\r\n", -32700),               # no Content-Length
        (b"Content-Length: ten\r\n\r\n", -32700),                    # not a number
        (b"Content-Length: 5\r\nContent-Length: 5\r\n\r\n{}{}{", -32700),  # two lengths
        (b"garbage\r\n\r\n", -32700),                                # no field at all
        (b"Content-Length: 9\r\n\r\n{not json", -32700),
        (b"Content-Length: 2\r\n\r\n[]", -32600),                   # not an object
        (b"Content-Length: 1\r\n\r\n7", -32600),
        (b"Content-Length: 4\r\n\r\n\"s\"\n", -32600),
        (b"Content-Length: 6\r\n\r\n\xff\xfe{}{}", -32700),         # not UTF-8
    ]
    for data, code in cases:
        expect_equal(raw(data)["error"]["code"], code, "the error for %r" % data)

    def message(m):
        client.send(m)
        return client.wait_for(lambda r: "error" in r and r.get("id") == m.get("id"), what="an error for %r" % m)

    expect_equal(message({"id": 1001, "method": "shutdown"})["error"]["code"], -32600, "no jsonrpc")
    expect_equal(message({"jsonrpc": "1.0", "id": 1002, "method": "shutdown"})["error"]["code"], -32600,
                 "jsonrpc 1.0")
    expect_equal(message({"jsonrpc": "2.0", "id": 1003})["error"]["code"], -32600, "no method")
    expect_equal(message({"jsonrpc": "2.0", "id": 1004, "method": 5})["error"]["code"], -32600, "a numeric method")
    expect_equal(message({"jsonrpc": "2.0", "id": 1005, "method": "no/such"})["error"]["code"], -32601,
                 "an unknown method")
    expect_equal(message({"jsonrpc": "2.0", "id": "s", "method": "no/such"})["error"]["code"], -32601,
                 "a string id")
    expect_equal(message({"jsonrpc": "2.0", "id": 1006, "method": "workspace/symbol", "params": 3})["error"]["code"],
                 -32602, "params that are a number")
    expect_equal(client.request("textDocument/documentSymbol", {})["error"]["code"], -32602, "no textDocument")
    # Null params are no params (Emacs's eglot sends them with shutdown).
    client.send({"jsonrpc": "2.0", "id": 1007, "method": "workspace/symbol", "params": None})
    expect_equal(client.response(1007)["error"]["code"], -32602, "null params where some are needed")
    expect_equal(client.request("textDocument/documentSymbol", {"textDocument": {"uri": 5}})["error"]["code"], -32602,
                 "a numeric uri")
    expect_equal(client.request("textDocument/selectionRange",
                                {"textDocument": {"uri": URI}, "positions": [{"line": "0", "character": 0}]}
                                )["error"]["code"], -32602, "a position with a string line")
    expect_equal(client.request("textDocument/selectionRange",
                                {"textDocument": {"uri": URI}, "positions": [{"line": -1, "character": 0}]}
                                )["error"]["code"], -32602, "a negative line")
    expect_equal(client.request("workspace/symbol", {"query": None})["error"]["code"], -32602, "a null query")
    # An id that is neither a number nor a string.
    client.send({"jsonrpc": "2.0", "id": [1], "method": "shutdown"})
    client.wait_for(lambda r: r.get("id") is None and r.get("error", {}).get("code") == -32600, what="a bad id")
    # Notifications with bad parameters, unknown ones, responses: no answer,
    # and the server goes on.
    client.notify("textDocument/didChange", {"textDocument": {"uri": URI}})
    client.notify("textDocument/didOpen", {"textDocument": {}})
    client.notify("no/such/notification", {})
    client.notify("$/setTrace", {"value": "off"})
    client.send({"jsonrpc": "2.0", "id": 99, "result": None})
    symbols = client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    check(any(s["name"] == "main" for s in symbols), "the server still answers after broken messages")
    client.send({"jsonrpc": "2.0", "id": 1008, "method": "shutdown", "params": None})
    expect_equal(client.response(1008), {"jsonrpc": "2.0", "id": 1008, "result": None}, "shutdown with null params")
    client.notify("exit")
    expect_equal(client.wait(), 0, "the exit status")
    check(not [m for m in client.stash if "id" in m and "method" not in m and m.get("id") not in (None,)
               and m["id"] not in (1001, 1002, 1003, 1004, 1005, 1006, 1007, "s")],
          "no answers to notifications or responses: %r" % client.stash)


def test_diagnostics_and_edits():
    client, _ = started({"textDocument": {"publishDiagnostics": {"relatedInformation": True}}})
    text = "int main() {\n  int a = 1\n  return a;\n}\n"
    client.open(URI, text)
    d = client.diagnostics(URI, 1)
    expect_equal(len(d["diagnostics"]), 1, "one syntax error")
    error = d["diagnostics"][0]
    expect_equal(error["severity"], 1, "an error")
    # Where the ';' belongs: right after the '1'.
    expect_equal(error["range"]["start"], {"line": 1, "character": 11}, "where the error is")
    check("expected ';'" in error["message"], "the message: %r" % error["message"])
    # Insert the semicolon in place: no more errors.
    client.change(URI, 2, [{"range": {"start": {"line": 1, "character": 11}, "end": {"line": 1, "character": 11}},
                            "text": ";"}])
    expect_equal(client.diagnostics(URI, 2)["diagnostics"], [], "diagnostics after the fix")
    # Several changes in one notification apply in order; a stray character.
    client.change(URI, 3, [
        {"range": {"start": {"line": 2, "character": 2}, "end": {"line": 2, "character": 8}}, "text": "return @"},
        {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 3}}, "text": "int"},
    ])
    d = client.diagnostics(URI, 3)["diagnostics"]
    check(any(x["code"] == "stray_character" and x["range"]["start"] == {"line": 2, "character": 9} for x in d),
          "a stray character at 3:10: %r" % d)
    # A whole text replaces everything.
    client.change(URI, 4, [{"text": "int main() { return 0; }\n"}])
    expect_equal(client.diagnostics(URI, 4)["diagnostics"], [], "after a whole new text")
    # A range past the end clamps to the end; a deletion across lines.
    client.change(URI, 5, [{"range": {"start": {"line": 9, "character": 0}, "end": {"line": 12, "character": 4}},
                            "text": "int x;\n"}])
    expect_equal(client.diagnostics(URI, 5)["diagnostics"], [], "an append past the end")
    client.change(URI, 6, [{"range": {"start": {"line": 0, "character": 10}, "end": {"line": 1, "character": 5}},
                            "text": ""}])
    d = client.diagnostics(URI, 6)["diagnostics"]
    check(len(d) == 1 and d[0]["code"] == "syntax_error", "an error after joining lines: %r" % d)
    # Closing clears the diagnostics.
    client.notify("textDocument/didClose", {"textDocument": {"uri": URI}})
    expect_equal(client.diagnostics(URI)["diagnostics"], [], "diagnostics cleared on close")
    expect_equal(error_code(client.request("textDocument/foldingRange", {"textDocument": {"uri": URI}})), -32602,
                 "a request on a closed document")
    # Reopened, it is a new document.
    client.open(URI, "int main() { return 0 }\n", 1)
    expect_equal(len(client.diagnostics(URI, 1)["diagnostics"]), 1, "diagnostics after reopening")
    expect_equal(client.finish(), 0, "the exit status")


def test_positions():
    # One line, three encodings: '@' stands after a character outside the
    # BMP (two UTF-16 units, four UTF-8 bytes) and one of two bytes.
    text = 'int main() { /*\U0001F600\u00e9*/ @ return 0; }\n'
    before = text[:text.index("@")]
    offsets = {
        "utf-16": len(before.encode("utf-16-le")) // 2,
        "utf-8": len(before.encode("utf-8")),
        "utf-32": len(before),
    }
    for offered, wanted in ((None, "utf-16"), (["utf-8", "utf-16"], "utf-8"), (["utf-32"], "utf-16"),
                            (["utf-16"], "utf-16")):
        caps = {"general": {"positionEncodings": offered}} if offered else {}
        client, result = started(caps)
        expect_equal(result["capabilities"]["positionEncoding"], wanted, "the encoding for %r" % offered)
        client.open(URI, text)
        d = client.diagnostics(URI, 1)["diagnostics"]
        stray = [x for x in d if x["code"] == "stray_character"]
        check(stray, "a stray character: %r" % d)
        expect_equal(stray[0]["range"]["start"]["character"], offsets[wanted], "where '@' is in " + wanted)
        expect_equal(stray[0]["range"]["end"]["character"], offsets[wanted] + 1, "where '@' ends in " + wanted)
        # Delete the '@' on the client's own count.
        at = offsets[wanted]
        client.change(URI, 2, [{"range": {"start": {"line": 0, "character": at},
                                          "end": {"line": 0, "character": at + 1}}, "text": ""}])
        expect_equal(client.diagnostics(URI, 2)["diagnostics"], [], "the '@' deleted in " + wanted)
        expect_equal(client.finish(), 0, "the exit status")
    # clangd's offsetEncoding, as older clients send it.
    client, result = started({"offsetEncoding": ["utf-8", "utf-16"]})
    expect_equal(result.get("offsetEncoding"), "utf-8", "offsetEncoding answered")
    expect_equal(client.finish(), 0, "the exit status")
    # Windows line ends: "\r\n" ends a line, so does a lone "\r".
    client, _ = started()
    client.open(URI, "int main() {\r\n  return 0;\r\n}\r @\n")
    d = client.diagnostics(URI, 1)["diagnostics"]
    stray = [x for x in d if x["code"] == "stray_character"]
    check(stray and stray[0]["range"]["start"] == {"line": 3, "character": 1}, "'@' after a lone CR: %r" % d)
    expect_equal(client.finish(), 0, "the exit status")


def test_features():
    client, _ = started({"textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True}}})
    client.open(URI, PROGRAM)
    expect_equal(client.diagnostics(URI, 1)["diagnostics"], [], "the program is clean")
    doc = {"textDocument": {"uri": URI}}
    lines = PROGRAM.split("\n")

    symbols = client.result("textDocument/documentSymbol", doc)
    expect_equal([(s["name"], s["kind"]) for s in symbols],
                 [("g", 13), ("fa", 13), ("N", 14), ("M", 14), ("add", 12), ("main", 12)], "the top-level symbols")
    add = symbols[4]
    expect_equal(add["detail"], "int (int, float[][3])", "add's signature")
    expect_equal([(c["name"], c["kind"], c["detail"]) for c in add["children"]],
                 [("a", 13, "int"), ("b", 13, "float[][3]"), ("x", 13, "int"), ("h", 14, "const float")],
                 "add's parameters and locals")
    expect_equal(add["selectionRange"], {"start": {"line": 4, "character": 4}, "end": {"line": 4, "character": 7}},
                 "add's name")
    expect_equal(add["range"]["start"], {"line": 4, "character": 0}, "add's range starts")
    expect_equal(add["range"]["end"], {"line": 13, "character": 1}, "add's range ends")
    expect_equal(symbols[3]["detail"], "const int[2]", "M's type")
    expect_equal(symbols[1]["detail"], "float[2][3]", "fa's type")

    # Without hierarchical support: SymbolInformation, locals in their function.
    flat_client, _ = started()
    flat_client.open(URI, PROGRAM)
    flat = flat_client.result("textDocument/documentSymbol", doc)
    check(all("location" in s for s in flat), "flat symbols have locations")
    expect_equal([(s["name"], s.get("containerName")) for s in flat if s["name"] in ("x", "main")],
                 [("x", "add"), ("main", None)], "flat symbols and containers")
    expect_equal(flat_client.finish(), 0, "the exit status")

    folds = client.result("textDocument/foldingRange", doc)
    summary = sorted((f["startLine"], f["endLine"], f.get("kind")) for f in folds)
    expect_equal(summary, [(2, 3, "comment"), (4, 13, None), (6, 7, "comment"), (8, 11, None), (14, 17, None)],
                 "folding ranges")

    tokens_result = client.result("textDocument/semanticTokens/full", doc)
    init_legend = ["keyword", "number", "string", "comment", "operator", "function", "parameter", "variable"]
    tokens = decode_tokens(tokens_result["data"], {"tokenTypes": init_legend}, PROGRAM)
    kinds = {}
    for line, character, length, type_name, modifiers, spelled in tokens:
        kinds.setdefault(spelled, set()).add(type_name)
    for spelled, wanted in (("int", "keyword"), ("const", "keyword"), ("return", "keyword"), ("4", "number"),
                            ("0.5", "number"), ("// one", "comment"), ("/* a block", "comment"),
                            ("   comment */", "comment"), ("+", "operator"), (">", "operator"), ("=", "operator"),
                            ("add", "function"), ("putint", "function")):
        check(wanted in kinds.get(spelled, ()), "%r is a %s token: %r" % (spelled, wanted, kinds.get(spelled)))
    check("{" not in kinds and ";" not in kinds, "no tokens for punctuation")
    positions = [(t[0], t[1]) for t in tokens]
    expect_equal(positions, sorted(positions), "tokens in order")

    sel = client.result("textDocument/selectionRange",
                        {"textDocument": {"uri": URI}, "positions": [{"line": 10, "character": 8}]})
    expect_equal(len(sel), 1, "one selection range per position")
    chain = []
    node = sel[0]
    while node:
        chain.append(node["range"])
        node = node.get("parent")
    expect_equal(chain[0], {"start": {"line": 10, "character": 8}, "end": {"line": 10, "character": 9}},
                 "the innermost selection is the word")
    for inner, outer in zip(chain, chain[1:]):
        check((outer["start"]["line"], outer["start"]["character"]) <= (inner["start"]["line"], inner["start"]["character"])
              and (outer["end"]["line"], outer["end"]["character"]) >= (inner["end"]["line"], inner["end"]["character"])
              and outer != inner, "each selection holds the one inside: %r in %r" % (inner, outer))
    check({"start": {"line": 10, "character": 4}, "end": {"line": 10, "character": 14}} in chain,
          "the assignment is one of the selections: %r" % chain)

    client.open("file:///work/other.sy", "int other_global;\nvoid helper() {}\n")
    # Workspace symbols come from the analyses that are done: wait for it.
    client.diagnostics("file:///work/other.sy", 1)
    found = client.result("workspace/symbol", {"query": "hlp"})
    expect_equal([(s["name"], s["location"]["uri"]) for s in found], [("helper", "file:///work/other.sy")],
                 "workspace symbols match in order, over every open document")
    everything = client.result("workspace/symbol", {"query": ""})
    names = {s["name"] for s in everything}
    check({"g", "add", "main", "other_global", "helper", "x"} <= names, "every symbol for an empty query: %r" % names)

    # A document with a syntax error still folds and colours.
    client.change(URI, 2, [{"range": {"start": {"line": 12, "character": 10}, "end": {"line": 12, "character": 11}},
                            "text": ""}])
    check(client.diagnostics(URI, 2)["diagnostics"], "an error without the ';'")
    check(len(client.result("textDocument/foldingRange", doc)) == 5, "folding with an error")
    check(client.result("textDocument/semanticTokens/full", doc)["data"], "tokens with an error")
    expect_equal(client.finish(), 0, "the exit status")


def big_program(size):
    """A program of about `size` bytes that parses: many small functions."""
    parts = []
    n = 0
    total = 0
    while total < size:
        part = "int f%d(int a, int b) {\n  int c = a * %d + b;\n  while (c > 0) { c = c - 1; }\n  return c;\n}\n" % (n, n)
        parts.append(part)
        total += len(part)
        n += 1
    parts.append("int main() { return f0(1, 2); }\n")
    return "".join(parts)


def test_cancel_and_supersede():
    client, _ = started()
    big = big_program(4 << 20)
    client.open(URI, big)
    # The worker is busy with the first analysis: the request waits in its
    # queue, and the cancellation answers it.
    id = client.start_request("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    client.notify("$/cancelRequest", {"id": id})
    expect_equal(error_code(client.response(id)), -32800, "a cancelled request")
    client.notify("$/cancelRequest", {"id": 12345})  # unknown: nothing
    # Changes while the analysis runs: only the last is analysed and published.
    for version in range(2, 7):
        client.change(URI, version, [{"text": big + "int v%d;\n" % version}])
    last = client.diagnostics(URI, 6, timeout=120)
    expect_equal(last["diagnostics"], [], "the latest version is clean")
    published = [m["params"]["version"] for m in client.notifications("textDocument/publishDiagnostics")]
    check(all(v == 1 for v in published), "no stale version published: %r" % published)
    symbols = client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    expect_equal(symbols[-1]["name"], "v6", "requests see the latest text")
    expect_equal(client.finish(), 0, "the exit status")


def test_large_document_does_not_hold_up_others():
    client, _ = started()
    client.open("file:///work/big.sy", big_program(10 << 20))
    client.open(URI, PROGRAM)
    # The small document's answer comes while the big one is still analysed.
    client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    small = client.diagnostics(URI, 1)
    expect_equal(small["diagnostics"], [], "the small document's diagnostics")
    early = [m["params"]["uri"] for m in client.notifications("textDocument/publishDiagnostics")]
    check("file:///work/big.sy" not in early, "the small document was answered before the big one was done")
    client.diagnostics("file:///work/big.sy", 1, timeout=120)
    expect_equal(client.finish(), 0, "the exit status")


def test_nothing_but_the_protocol_on_standard_output():
    # The client's reader fails on any byte that is not a framed message;
    # a long session with errors and logging on must give none.
    client = Client([SERVER, "--log=messages"], stderr=open(os.devnull, "w"))
    client.initialize()
    client.open(URI, "int main() { @ \"unterminated\n return 0; }")
    client.diagnostics(URI, 1)
    client.send_bytes(b"Content-Length: 3\r\n\r\n{x}")
    client.wait_for(lambda m: m.get("error", {}).get("code") == -32700, what="a parse error")
    expect_equal(client.finish(), 0, "the exit status")


def test_notes_warnings_and_limits():
    program = "int main() {\n  int a = (1 < 2);\n  return a;\n}\n"
    # With related information: the hint is a note at its place.
    client, _ = started({"textDocument": {"publishDiagnostics": {"relatedInformation": True}}})
    client.open(URI, program)
    d = client.diagnostics(URI, 1)["diagnostics"]
    expect_equal([x["code"] for x in d], ["syntax_error"], "one syntax error")
    related = d[0].get("relatedInformation", [])
    check(len(related) == 1 and "inside parentheses" in related[0]["message"] and
          related[0]["location"]["uri"] == URI, "the hint as related information: %r" % d[0])
    check("note:" not in d[0]["message"], "the note is not repeated in the message")
    # Windows line ends: a warning, not an error.
    client.change(URI, 2, [{"text": "int main() {\r\n  return 0;\r\n}\r\n"}])
    d = client.diagnostics(URI, 2)["diagnostics"]
    check(d and all(x["severity"] == 2 and x["code"] == "line_ends" for x in d), "line ends are a warning: %r" % d)
    # A thousand errors are shown; what lies past them is counted.
    client.change(URI, 3, [{"text": "int main() { return 0; }\n" + "@\n" * 1500}])
    d = client.diagnostics(URI, 3)["diagnostics"]
    check(1000 <= len(d) <= 1001, "about a thousand messages: %d" % len(d))
    check(any("too many errors" in x["message"] or any("too many errors" in r["message"]
                                                     for r in x.get("relatedInformation", [])) for x in d),
          "the rest are counted")
    expect_equal(client.finish(), 0, "the exit status")
    # Without related information: the note is in the message.
    client, _ = started()
    client.open(URI, program)
    d = client.diagnostics(URI, 1)["diagnostics"]
    check("relatedInformation" not in d[0] and "2:14: note: in SysY" in d[0]["message"],
          "the note in the message: %r" % d[0]["message"])
    # No fix-it on it, so no quick fix.
    actions = client.result("textDocument/codeAction", {"textDocument": {"uri": URI}, "range": d[0]["range"],
                                                        "context": {"diagnostics": d}})
    expect_equal(actions, [], "no quick fix without a fix-it")
    expect_equal(client.finish(), 0, "the exit status")


def test_deep_and_long_inputs():
    """Inputs deep or long enough to overflow a recursion or make a
    conversion quadratic: every feature answers, without error."""
    n = 50000
    inputs = {
        "parentheses": "int main() { return " + "(" * n + "1" + ")" * n + "; }\n",
        "blocks": "int main() " + "{" * n + "}" * n + "\n",
        "unclosed blocks": "int main() " + "{" * n + "\n",
        "signs": "int main() { return " + "-" * n + "1; }\n",
        "ifs": "int main() { " + "if (1) " * n + "return 0; }\n",
        "braces of a value": "int a[1] = " + "{" * n + "1" + "}" * n + ";\n",
        "locals in blocks": "int main() { " + "{ int x; " * (n // 4) + "}" * (n // 4) + " return 0; }\n",
        "one long line of wide characters": "int main() { /* " + "\u00e9\U0001F600" * n + " */ return 0; }" + " @" * 3000,
    }
    client, _ = started({"textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True}}})
    for name, text in inputs.items():
        uri = "file:///work/%s.sy" % name.replace(" ", "_")
        client.open(uri, text)
        client.diagnostics(uri, 1, timeout=120)
        doc = {"textDocument": {"uri": uri}}
        for method in ("textDocument/documentSymbol", "textDocument/foldingRange",
                       "textDocument/semanticTokens/full"):
            check("result" in client.request(method, doc, timeout=120), "%s: %s" % (name, method))
        middle = {"line": 0, "character": len(text.split("\n")[0]) // 2}
        answer = client.request("textDocument/selectionRange", dict(doc, positions=[middle]), timeout=120)
        check("result" in answer, "%s: selection ranges" % name)
        depth, node = 0, answer["result"][0]
        while node:
            depth, node = depth + 1, node.get("parent")
        check(depth <= 100, "%s: selection ranges nest %d deep, at most 100" % (name, depth))
        client.notify("textDocument/didClose", doc)
    expect_equal(client.finish(), 0, "the exit status")


def test_deep_semantics():
    """The semantic checks and every feature that reads their model, on
    nests 100,000 deep of each kind: the one message, at the undeclared name
    innermost, shows that the checks reached the bottom; each feature
    answers."""
    n = 100000
    head = "int main() { "
    # kind: (one level's opening, its closing, the name it uses or None,
    # whether the nest is a statement)
    kinds = {
        "calls": ("f(", ")", "f", False),
        "subscripts": ("a[", "]", "a", False),
        "parentheses": ("(", ")", None, False),
        "unary operators": ("-!+", "", None, False),
        "blocks": ("{", "}", None, True),
    }
    client, _ = started({"textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True}}})
    for name, (opening, closing, used, statement) in kinds.items():
        levels = n // 3 + 1 if not closing else n
        nest = opening * levels + ("x;" if statement else "x") + closing * levels
        line = head + (nest + " return 0; }" if statement else "return " + nest + "; }")
        text = "int a[1];\nint f(int v) { return v; }\n" + line + "\n"
        uri = "file:///work/deep_%s.sy" % name.replace(" ", "_")
        client.open(uri, text)
        innermost = line.index("x")
        d = client.diagnostics(uri, 1, timeout=120)["diagnostics"]
        expect_equal([(x["code"], x["range"]["start"]) for x in d], [("undeclared_identifier", at(2, innermost))],
                     "%s: the one message" % name)
        doc = {"textDocument": {"uri": uri}}
        whole = {"start": at(0, 0), "end": at(3, 0)}
        for method, params in (("textDocument/documentSymbol", doc), ("textDocument/foldingRange", doc),
                               ("textDocument/semanticTokens/full", doc),
                               ("textDocument/inlayHint", dict(doc, range=whole)),
                               ("textDocument/hover", dict(doc, position=at(2, innermost))),
                               ("textDocument/completion", dict(doc, position=at(2, innermost))),
                               ("textDocument/signatureHelp", dict(doc, position=at(2, innermost))),
                               ("textDocument/selectionRange", dict(doc, positions=[at(2, innermost)]))):
            check("result" in client.request(method, params, timeout=120), "%s: %s" % (name, method))
        if used:
            outermost = at(2, line.index(used + opening[-1]))
            declared = span(1, 4, 5) if used == "f" else span(0, 4, 5)
            expect_equal(client.result("textDocument/definition", dict(doc, position=outermost), timeout=120)["range"],
                         declared, "%s: the definition" % name)
            check(("int f(int v)" if used == "f" else "int a[1]") in
                  client.result("textDocument/hover", dict(doc, position=outermost), timeout=120)["contents"]["value"],
                  "%s: the hover" % name)
            refs = client.result("textDocument/references", dict(doc, position=outermost,
                                                                 context={"includeDeclaration": True}), timeout=120)
            expect_equal(len(refs), n + 1, "%s: the references" % name)
            marks = client.result("textDocument/documentHighlight", dict(doc, position=outermost), timeout=120)
            expect_equal([m["kind"] for m in marks], [3] + [2] * n, "%s: the highlights" % name)
        client.notify("textDocument/didClose", doc)
    expect_equal(client.finish(), 0, "the exit status")


def at(line, character):
    return {"line": line, "character": character}


def span(line, start, end):
    return {"start": at(line, start), "end": at(line, end)}


def test_semantic_features():
    """Everything that comes from the semantic model, on PROGRAM."""
    client, result = started({"textDocument": {"hover": {"contentFormat": ["markdown", "plaintext"]}}})
    for provider in ("definitionProvider", "declarationProvider", "referencesProvider", "documentHighlightProvider",
                     "hoverProvider", "completionProvider", "signatureHelpProvider", "renameProvider",
                     "inlayHintProvider"):
        check(result["capabilities"].get(provider), "advertises " + provider)
    client.open(URI, PROGRAM)
    expect_equal(client.diagnostics(URI, 1)["diagnostics"], [], "the program is clean")
    doc = {"textDocument": {"uri": URI}}

    def ask(method, position, **more):
        return client.result(method, dict(doc, position=position, **more))

    # Definition and declaration: of a global, a call, a parameter; none for
    # the runtime library's functions.
    for method in ("textDocument/definition", "textDocument/declaration"):
        for where, wanted in ((at(15, 13), span(0, 4, 5)), (at(15, 10), span(4, 4, 7)), (at(5, 11), span(4, 12, 13)),
                              (at(10, 8), span(5, 6, 7)), (at(5, 6), span(5, 6, 7))):
            got = ask(method, where)
            expect_equal((got or {}).get("range"), wanted, "%s at %r" % (method, where))
            expect_equal(got["uri"], URI, "the definition's document")
        expect_equal(ask(method, at(15, 4)), None, "%s of putint" % method)
        expect_equal(ask(method, at(7, 5)), None, "%s in a comment" % method)

    # References and highlights of x: declared on line 5, written on 10,
    # read on 8, 10 and 12.
    uses = [span(5, 6, 7), span(8, 6, 7), span(10, 4, 5), span(10, 8, 9), span(12, 9, 10)]
    refs = ask("textDocument/references", at(12, 9), context={"includeDeclaration": True})
    expect_equal([r["range"] for r in refs], uses, "references of x with its declaration")
    refs = ask("textDocument/references", at(12, 9), context={"includeDeclaration": False})
    expect_equal([r["range"] for r in refs], uses[1:], "references of x without")
    marks = ask("textDocument/documentHighlight", at(8, 6))
    expect_equal([(m["range"], m["kind"]) for m in marks],
                 [(uses[0], 3), (uses[1], 2), (uses[2], 3), (uses[3], 2), (uses[4], 2)], "highlights of x")

    # Hover.
    def hover(position):
        answer = ask("textDocument/hover", position)
        return answer and answer["contents"]["value"]
    for where, parts in ((at(1, 10), ["const int N = 4", "global constant"]),
                         (at(1, 17), ["const int M[2] = {1, 2}"]),
                         (at(15, 10), ["int add(int a, float b[][3])", "function"]),
                         (at(4, 21), ["float b[][3]", "parameter"]),
                         (at(15, 4), ["void putint(int a)", "runtime library", "Writes the integer"]),
                         (at(0, 4), ["int g", "global variable", "initially 1"]),
                         (at(9, 21), ["of type `float`", "value 0.5"])):
        text = hover(where)
        check(text and all(p in text for p in parts), "hover at %r: %r has %r" % (where, text, parts))
    check("```sysy" in hover(at(1, 10)), "markdown where the client takes it")
    expect_equal(hover(at(3, 4)), None, "no hover in a comment")

    # Completion: what is visible at the start of line 12, with kinds; h
    # (its block has ended) and the runtime's internal names are not.
    items = ask("textDocument/completion", at(12, 2))["items"]
    kinds = {i["label"]: i["kind"] for i in items}
    for label, kind in (("x", 6), ("a", 6), ("b", 6), ("g", 6), ("N", 21), ("M", 21), ("add", 3), ("getint", 3),
                        ("putf", 3), ("while", 14), ("return", 14)):
        expect_equal(kinds.get(label), kind, "completion of %r" % label)
    check("h" not in kinds and not any(k.startswith("_sysy") for k in kinds), "nothing out of scope: %r" % kinds)
    detail = {i["label"]: i.get("detail") for i in items}
    expect_equal(detail["putint"], "void putint(int a)", "a runtime function's signature")
    items = ask("textDocument/completion", at(12, 10))["items"]  # after "return x"
    expect_equal(sorted(i["label"] for i in items), ["x"], "completion of a typed prefix")

    # Signature help in add(g, fa): the second argument.
    help = ask("textDocument/signatureHelp", at(15, 16))
    signature = help["signatures"][0]
    expect_equal(signature["label"], "int add(int a, float b[][3])", "the signature")
    expect_equal([signature["label"][p["label"][0]:p["label"][1]] for p in signature["parameters"]],
                 ["int a", "float b[][3]"], "the parameters' labels")
    expect_equal(help["activeParameter"], 1, "the active parameter")
    expect_equal(ask("textDocument/signatureHelp", at(15, 9))["activeParameter"], 0, "putint's only argument")

    # Inlay hints: a + b[0][1] is a float (a becomes one), and x an int.
    hints = client.result("textDocument/inlayHint", dict(doc, range=span(0, 0, 0) | {"end": at(99, 0)}))
    expect_equal([(h["position"]["line"], h["position"]["character"], h["label"]) for h in hints],
                 [(5, 10, "(int)"), (5, 10, "(float)")], "the conversions, the outer one first")

    # Semantic tokens from the model: parameters, constants read-only,
    # declarations, the runtime's functions.
    data = client.result("textDocument/semanticTokens/full", doc)["data"]
    legend = ["keyword", "number", "string", "comment", "operator", "function", "parameter", "variable"]
    tokens = {(t[0], t[1]): (t[3], t[4]) for t in decode_tokens(data, {"tokenTypes": legend}, PROGRAM)}
    for where, wanted in (((4, 12), ("parameter", 1)), ((5, 10), ("parameter", 0)), ((1, 10), ("variable", 3)),
                          ((15, 2), ("function", 4)), ((4, 4), ("function", 1)), ((5, 6), ("variable", 1)),
                          ((12, 9), ("variable", 0))):
        expect_equal(tokens.get(where), wanted, "the token at %r" % (where,))

    # Rename: scope-aware, refusing keywords, non-names and clashes.
    def rename(position, name):
        return client.request("textDocument/rename", dict(doc, position=position, newName=name))
    edit = rename(at(12, 9), "y")["result"]
    expect_equal(sorted((e["range"]["start"]["line"], e["range"]["start"]["character"], e["newText"])
                        for e in edit["changes"][URI]),
                 [(5, 6, "y"), (8, 6, "y"), (10, 4, "y"), (10, 8, "y"), (12, 9, "y")], "rename x to y")
    for position, name, why in ((at(12, 9), "while", "keyword"), (at(12, 9), "9z", "not a name"),
                                (at(12, 9), "a", "same scope"), (at(9, 16), "x", "would mean the renamed"),
                                (at(4, 4), "putint", "would mean the renamed"), (at(15, 4), "out", "runtime library"),
                                (at(0, 4), "fa", "same scope")):
        answer = rename(position, name)
        check("error" in answer and answer["error"]["code"] == -32803 and why in answer["error"]["message"],
              "rename to %r refused (%s): %r" % (name, why, answer))
    edit = rename(at(0, 4), "x")["result"]  # no x where g is used
    expect_equal(len(edit["changes"][URI]), 2, "rename g to x")
    prepared = client.result("textDocument/prepareRename", dict(doc, position=at(12, 9)))
    expect_equal(prepared, {"range": span(12, 9, 10), "placeholder": "x"}, "prepare rename")
    expect_equal(error_code(client.request("textDocument/prepareRename", dict(doc, position=at(15, 4)))), -32803,
                 "prepare rename of putint")

    # The timing statements, as the program writes them.
    timing = "file:///work/timing.sy"
    client.open(timing, "int main() {\n  starttime();\n  stoptime();\n  return 0;\n}\n")
    client.diagnostics(timing, 1)
    shown = client.result("textDocument/hover", {"textDocument": {"uri": timing}, "position": at(1, 4)})
    check(shown and "void starttime()" in shown["contents"]["value"] and "_sysy" not in shown["contents"]["value"],
          "starttime as written: %r" % shown)

    # With a syntax error, the names still answer, as far as the tree goes.
    client.change(URI, 2, [{"range": span(16, 10, 11), "text": ""}])  # "return 0" without ";"
    check(client.diagnostics(URI, 2)["diagnostics"], "an error without the ';'")
    # Where the parse keeps a tree past the error, its names answer.
    if client.result("textDocument/documentSymbol", doc):
        got = ask("textDocument/definition", at(12, 9))
        expect_equal(got and got["range"], span(5, 6, 7), "definition with a syntax error after it")
    expect_equal(client.finish(), 0, "the exit status")


def test_meaning_while_a_syntax_error_stands():
    """The semantic checks on what parsed around a syntax error, as clangd
    gives them, and nothing the broken part may have made right."""
    client, _ = started()
    cases = [
        # The error in helper's return: no warning that helper returns
        # nothing; y is undeclared all the same.
        ("int helper(int a) {\n  return a +;\n}\nint main() {\n  int x = 1;\n  return helper(x) + y;\n}\n",
         ["syntax_error", "undeclared_identifier"]),
        # g is declared in the broken item: not undeclared in main.
        ("int g = ;\nint main() {\n  return g;\n}\n", ["syntax_error"]),
    ]
    for n, (text, codes) in enumerate(cases):
        uri = "file:///work/broken%d.sy" % n
        client.open(uri, text)
        d = client.diagnostics(uri, 1)["diagnostics"]
        expect_equal([x["code"] for x in d], codes, "case %d: the messages" % n)
    got = client.result("textDocument/definition", {"textDocument": {"uri": "file:///work/broken0.sy"},
                                                    "position": {"line": 5, "character": 17}})
    expect_equal(got and got["range"]["start"], {"line": 4, "character": 6}, "definition beside a syntax error")
    expect_equal(client.finish(), 0, "the exit status")


# ---- Random edits, seeded ----

PIECES = ["\n", "\r\n", "\r", " ", "int ", "x", "{", "}", "(", ")", ";", "= 1", "//c", "/*", "*/", '"', "\u00e9",
          "\U0001F600", "\u4e2d", "float f[2][3];", "if (x) { x = x + 1; }", "\t"]


def lsp_lines(text):
    """The start of each line in code points, as the protocol splits lines."""
    starts = [0]
    i = 0
    while i < len(text):
        if text[i] == "\r" and i + 1 < len(text) and text[i + 1] == "\n":
            i += 2
            starts.append(i)
            continue
        if text[i] in "\r\n":
            starts.append(i + 1)
        i += 1
    return starts


def units(text, encoding):
    if encoding == "utf-16":
        return len(text.encode("utf-16-le")) // 2
    return len(text.encode("utf-8"))


def position_at(text, starts, index, encoding):
    line = max(i for i, start in enumerate(starts) if start <= index)
    return {"line": line, "character": units(text[starts[line]:index], encoding)}


def test_random_edits():
    import random
    for seed, encoding in ((1, "utf-16"), (2, "utf-8"), (3, "utf-16")):
        rng = random.Random(seed)
        caps = {"general": {"positionEncodings": [encoding]}}
        client, _ = started(caps)
        text = PROGRAM
        client.open(URI, text)
        version = 1
        for step in range(150):
            changes = []
            for _ in range(rng.randint(1, 3)):
                starts = lsp_lines(text)
                # Cut points the protocol can name: never between "\r" and "\n".
                cuts = [i for i in range(len(text) + 1)
                        if not (0 < i < len(text) and text[i - 1] == "\r" and text[i] == "\n")]
                a = rng.choice(cuts)
                # Mostly typing: a few characters replaced; now and then a line's worth.
                reach = rng.randint(0, 3) if rng.random() < 0.9 else rng.randint(4, 40)
                b = min(cuts, key=lambda c: abs(c - (a + reach)))
                a, b = min(a, b), max(a, b)
                new = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 3)))
                changes.append({"range": {"start": position_at(text, starts, a, encoding),
                                          "end": position_at(text, starts, b, encoding)}, "text": new})
                text = text[:a] + new + text[b:]
            if rng.random() < 0.03:
                changes = [{"text": text}]
            version += 1
            client.change(URI, version, changes)
        edited = client.diagnostics(URI, version)
        fresh_uri = "file:///work/fresh.sy"
        client.open(fresh_uri, text)
        fresh = client.diagnostics(fresh_uri, 1)
        expect_equal(edited["diagnostics"], fresh["diagnostics"], "seed %d: diagnostics after the edits" % seed)
        for method in ("textDocument/semanticTokens/full", "textDocument/foldingRange",
                       "textDocument/documentSymbol"):
            expect_equal(client.result(method, {"textDocument": {"uri": URI}}),
                         client.result(method, {"textDocument": {"uri": fresh_uri}}),
                         "seed %d: %s after the edits" % (seed, method))
        expect_equal(client.finish(), 0, "the exit status")


# ---- Memory, broken input ----

def status_field(pid, name):
    """A number of /proc/PID/status: VmRSS in kB, Threads."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise Failure("no %s in /proc/%d/status" % (name, pid))


def test_many_documents_share_the_workers_and_give_memory_back():
    if not os.path.exists("/proc/self/status"):
        print("skipped: no /proc/PID/status here")
        return
    # Under AddressSanitizer the heap keeps what is freed for a while, and
    # every byte has a shadow: the bounds on memory are left out there.
    sanitized = os.environ.get("SYSY_SANITIZED") == "1"
    client, _ = started()
    pid = client.process.pid
    count = 500
    uris = ["file:///work/many/d%d.sy" % i for i in range(count)]
    for i, uri in enumerate(uris):
        client.open(uri, "int main() {\n  return %d @;\n}\n" % i)
    for uri in uris:
        d = client.diagnostics(uri, 1, timeout=120)["diagnostics"]
        check([x["code"] for x in d] == ["stray_character"], "%s: its stray '@': %r" % (uri, d))
    threads = status_field(pid, "Threads")
    check(threads <= 32, "the documents share a few threads: %d for %d documents" % (threads, count))
    opened = status_field(pid, "VmRSS")
    if not sanitized:
        check(opened < 100 * 1024, "%d documents open in %d MB" % (count, opened // 1024))
    for uri in uris:
        client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})
    for uri in uris:
        expect_equal(client.diagnostics(uri, None, timeout=120)["diagnostics"], [], "cleared on closing " + uri)
    # Each closed document's analysis goes back on a worker: a request on a
    # document opened after them waits for those.
    client.open(URI, PROGRAM)
    client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}})
    closed = status_field(pid, "VmRSS")
    if not sanitized:
        check(closed < 50 * 1024, "after closing them: %d MB" % (closed // 1024))
    check(status_field(pid, "Threads") <= threads, "no thread left behind by the closed documents")
    expect_equal(client.finish(), 0, "the exit status")


def test_lone_surrogates():
    """An escaped surrogate without its other half (an editor can hold one)
    is one UTF-16 code unit of the client's text: taken as U+FFFD, which is
    one too, so later positions on its line land where the client meant."""
    text = "int main() {\n  /* */ return 0;\n}\n"
    for n, inserted in enumerate(["\ud800", "\udfff", "a\udc00\ud800b", "\ud83d\ude00"]):
        client, _ = started()
        client.open(URI, text)
        client.diagnostics(URI, 1)
        # Python writes each of these as \uXXXX escapes.
        client.change(URI, 2, [{"range": span(1, 5, 5), "text": inserted}])
        client.diagnostics(URI, 2)
        line = "  /* " + inserted + "*/ return 0;"
        # A '@' just before "return", on the client's count of UTF-16 units.
        where = len(line[:line.index("return")].encode("utf-16-le", "surrogatepass")) // 2
        client.change(URI, 3, [{"range": span(1, where, where), "text": "@"}])
        d = client.diagnostics(URI, 3)["diagnostics"]
        stray = [x for x in d if x["code"] == "stray_character"]
        check(stray, "case %d: a stray '@': %r" % (n, d))
        expect_equal(stray[0]["range"]["start"], at(1, where), "case %d: where '@' is" % n)
        client.change(URI, 4, [{"range": span(1, where, where + 1), "text": ""}])
        expect_equal(client.diagnostics(URI, 4)["diagnostics"], [], "case %d: the '@' deleted where it is" % n)
        check(not [m for m in client.stash if "error" in m], "case %d: no error: %r" % (n, client.stash))
        expect_equal(client.finish(), 0, "the exit status")
    # A surrogate pair cut in two by the client's edits: two code units
    # either way, and the line goes on counting the same.
    client, _ = started()
    client.open(URI, text)
    client.change(URI, 2, [{"range": span(1, 5, 5), "text": "\ude00"}])
    client.change(URI, 3, [{"range": span(1, 5, 5), "text": "\ud83d"}])
    client.change(URI, 4, [{"range": span(1, 9, 9), "text": "@"}])  # "  /* " 5, the pair 2, "*/" 2
    d = client.diagnostics(URI, 4)["diagnostics"]
    expect_equal([(x["code"], x["range"]["start"]) for x in d], [("stray_character", at(1, 9))],
                 "after a pair made of two edits")
    expect_equal(client.finish(), 0, "the exit status")


def test_a_slow_version_is_superseded():
    """The reading thread never waits for an analysis: a change that comes
    while a large version is analysed is analysed beside it, published, and
    answered from; the large version's diagnostics, stale, never come. With
    one worker too, where the new version waits its turn."""
    big = big_program(6 << 20)
    for jobs in ("1", "2"):
        client = Client([SERVER, "--jobs", jobs])
        client.initialize()
        client.open(URI, big)
        client.change(URI, 2, [{"text": "int main() { return 0 }\n"}])
        d = client.diagnostics(URI, 2, timeout=120)["diagnostics"]
        expect_equal([x["code"] for x in d], ["syntax_error"], "-j %s: the new version's diagnostics" % jobs)
        symbols = client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}}, timeout=120)
        expect_equal([s["name"] for s in symbols], ["main"], "-j %s: requests see the new version" % jobs)
        # Another document is answered meanwhile.
        client.open("file:///work/other.sy", PROGRAM)
        client.diagnostics("file:///work/other.sy", 1, timeout=120)
        symbols = client.result("textDocument/documentSymbol", {"textDocument": {"uri": URI}}, timeout=120)
        expect_equal([s["name"] for s in symbols], ["main"], "-j %s: the stale version never replaces it" % jobs)
        expect_equal(client.finish(timeout=120), 0, "the exit status")
        published = [m["params"]["version"] for m in client.notifications("textDocument/publishDiagnostics")
                     if m["params"]["uri"] == URI]
        expect_equal(published, [], "-j %s: the large version's diagnostics never come" % jobs)


def test_changes_clamped_as_clients_do():
    """A range the server cannot take as it stands is taken as the
    protocol's clients take it (vscode-languageserver's TextDocument): a
    character past its line's end is the line's end, a line past the last
    the text's end, a range whose end comes first from the end to the
    start. The text then matches a fresh document of the text the client
    has."""
    text = "int main() {\n  int a = 1;\n  return a;\n}\n"
    cases = [
        # (range, new text, the client's text after it)
        (span(1, 12, 2), "", "int main() {\n  \n  return a;\n}\n"),
        ({"start": at(0, 50), "end": at(0, 99)}, " /* x */", text.replace("{\n", "{ /* x */\n", 1)),
        ({"start": at(1, 99), "end": at(2, 2)}, " ", text.replace(";\n  return", "; return", 1)),
        ({"start": at(9, 0), "end": at(12, 7)}, "int z;\n", text + "int z;\n"),
        ({"start": at(40, 3), "end": at(2, 2)}, "", text[:text.index("return")]),
    ]
    client, _ = started()
    for n, (where, new, wanted) in enumerate(cases):
        uri = "file:///work/clamped%d.sy" % n
        client.open(uri, text)
        client.change(uri, 2, [{"range": where, "text": new}])
        edited = client.diagnostics(uri, 2)["diagnostics"]
        fresh_uri = "file:///work/fresh%d.sy" % n
        client.open(fresh_uri, wanted)
        expect_equal(edited, client.diagnostics(fresh_uri, 1)["diagnostics"], "case %d: diagnostics" % n)
        for method in ("textDocument/semanticTokens/full", "textDocument/foldingRange"):
            expect_equal(client.result(method, {"textDocument": {"uri": uri}}),
                         client.result(method, {"textDocument": {"uri": fresh_uri}}), "case %d: %s" % (n, method))
    expect_equal(client.notifications("window/logMessage"), [], "nothing to say about changes clamped")
    expect_equal(client.finish(), 0, "the exit status")


def test_a_change_that_cannot_be_read_is_said():
    """A change the server cannot read leaves its copy unlike the client's:
    it says so in the client's log and on the document's diagnostics, until
    the whole text comes again."""
    client, _ = started()
    text = "int main() {\n  return 0;\n}\n"
    client.open(URI, text)
    client.diagnostics(URI, 1)

    def log_message():
        message = client.wait_for(lambda m: m.get("method") == "window/logMessage", what="a log message")
        return message["params"]

    unreadable = [
        [{"range": {"start": at(-1, 0), "end": at(0, 0)}, "text": "x"}],
        [{"range": span(0, 0, 0)}],
        [{"range": span(0, 0, 0), "text": "int g;\n"}, {"range": "everything", "text": "x"}],
    ]
    version = 1
    for n, changes in enumerate(unreadable):
        version += 1
        client.change(URI, version, changes)
        logged = log_message()
        expect_equal(logged["type"], 1, "case %d: an error in the client's log" % n)
        check(URI in logged["message"] and "differ" in logged["message"], "case %d: %r" % (n, logged))
        d = client.diagnostics(URI, version)["diagnostics"]
        check(d and d[0]["code"] == "out_of_step", "case %d: the diagnostics say so: %r" % (n, d))
        # Typing goes on: still marked.
        version += 1
        client.change(URI, version, [{"range": span(0, 0, 0), "text": " "}])
        d = client.diagnostics(URI, version)["diagnostics"]
        check(d and d[0]["code"] == "out_of_step", "case %d: still marked after another change: %r" % (n, d))
        # The whole text: in step again.
        version += 1
        client.change(URI, version, [{"text": text}])
        expect_equal(client.diagnostics(URI, version)["diagnostics"], [], "case %d: the whole text again" % n)
    # The first of two changes applies when the second cannot be read.
    version += 1
    client.change(URI, version, [{"range": span(1, 2, 11), "text": "@"}, {"text": 5}])
    log_message()
    d = client.diagnostics(URI, version)["diagnostics"]
    check([x["code"] for x in d][:2] == ["out_of_step", "stray_character"], "the first change applied: %r" % d)
    # A change to a document that is not open, and other notifications that
    # cannot be read: a warning in the log.
    client.change("file:///work/never.sy", 2, [{"text": ""}])
    check("never.sy" in log_message()["message"], "a change to a document not open")
    client.notify("textDocument/didOpen", {"textDocument": {"uri": "file:///work/x.sy"}})
    expect_equal(log_message()["type"], 2, "an open that cannot be read")
    check(not [m for m in client.stash if "id" in m], "no answers to notifications: %r" % client.stash)
    expect_equal(client.finish(), 0, "the exit status")


def test_a_content_length_that_is_wrong():
    """After a body shorter than its Content-Length said, the rest of it is
    no header: the server finds the next one and answers what follows; the
    body that was cut gets the parse error."""
    client, _ = started()

    def framed(message, delta=0):
        body = json.dumps(message).encode("utf-8")
        return b"Content-Length: %d\r\n\r\n" % (len(body) + delta) + body

    def request(id):
        return {"jsonrpc": "2.0", "id": id, "method": "workspace/symbol", "params": {"query": "x"}}

    # Too short, then at once the next message (bodies end without a line end).
    client.send_bytes(framed(request(1), -20) + framed(request(2)))
    error = client.wait_for(lambda m: "error" in m, what="the parse error")
    expect_equal((error["id"], error["error"]["code"]), (None, -32700), "the cut body's error")
    expect_equal(client.response(2).get("result"), [], "the message after it is answered")
    # Too short, the rest over several lines, then two messages.
    pretty = json.dumps(request(3), indent=2).encode("utf-8")
    client.send_bytes(b"Content-Length: 10\r\n\r\n" + pretty + framed(request(4)) + framed(request(5)))
    client.wait_for(lambda m: m.get("error", {}).get("code") == -32700, what="the parse error")
    expect_equal(client.response(4).get("result"), [], "answered after a cut body of several lines")
    expect_equal(client.response(5).get("result"), [], "and the one after")
    # Too long: the next message is lost in it, the one after is answered.
    client.send_bytes(framed(request(6), 10) + framed(request(7)) + framed(request(8)))
    expect_equal(client.response(8).get("result"), [], "answered after a body too long")
    check(not [m for m in client.stash if m.get("id") not in (None, 6, 7)], "nothing else: %r" % client.stash)
    expect_equal(client.finish(), 0, "the exit status")


TESTS = [name for name in sorted(globals()) if name.startswith("test_")]


def run(tests, chosen):
    """Runs each test named in `chosen` from the mapping `tests` (a module's
    globals), says how each went; the exit status."""
    failed = 0
    for name in chosen:
        try:
            tests[name]()
            print("ok     %s" % name)
        except (Failure, ProtocolError) as e:
            failed += 1
            print("FAILED %s: %s" % (name, e))
        except Exception:
            failed += 1
            print("FAILED %s:\n%s" % (name, traceback.format_exc()))
    print("%d of %d failed" % (failed, len(chosen)))
    return 1 if failed else 0


def main():
    global SERVER
    SERVER = sys.argv[1]
    return run(globals(), sys.argv[2:] or TESTS)


if __name__ == "__main__":
    sys.exit(main())
