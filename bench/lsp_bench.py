#!/usr/bin/env python3
"""Measures the language server sysy-lsp as an editor sees it, through its
protocol (the client of tests/server/lsp_client.py):

  - from a change to its published diagnostics, on 100 KB and 1 MB programs
    (each change an edit of one character, as typing makes them);
  - requests on a 100 KB program: every feature the server offers, at the
    names of the program;
  - a request on a small document while a 10 MB one is being analysed;
  - the server's resident memory with a 10 MB document open, after it is
    closed, and after it is opened and closed again.

    lsp_bench.py SYSY_LSP WORKDIR [--smoke]

Times are medians (and the 90th percentile) of many runs; nothing here judges
them, the table only shows them beside the targets.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "server"))
sys.path.insert(0, HERE)
from lsp_client import Client  # noqa: E402

MB = 1 << 20


def program(workdir, size, seed):
    path = os.path.join(workdir, "lsp-%d" % size)
    if not os.path.exists(path + ".sy"):
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), "program", str(size), str(seed), path],
                       check=True)
    with open(path + ".sy", encoding="utf-8") as f:
        return f.read()


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p * (len(ordered) - 1))))]


def ms(seconds):
    return "%.2f ms" % (seconds * 1000)


def positions_of_names(text, count):
    """(line, character) of `count` names spread over the text (the text is
    ASCII, so characters are bytes)."""
    lines = text.split("\n")
    found = []
    step = max(1, len(lines) // count)
    for n in range(0, len(lines), step):
        line = lines[n]
        for i, c in enumerate(line):
            if (c.isalpha() or c == "_") and (i == 0 or not (line[i - 1].isalnum() or line[i - 1] == "_")):
                word = line[i:].split("(")[0].split()[0]
                if word not in ("int", "float", "void", "const", "if", "else", "while", "return", "break",
                                "continue"):
                    found.append((n, i + 1))
                    break
    return found[:count]


def change_to_diagnostics(client, uri, text, changes):
    """Seconds from each didChange to its diagnostics: the edit types a space
    at the end of a line, the next deletes it."""
    lines = text.split("\n")
    line = len(lines) // 2
    end = len(lines[line])
    times = []
    version = 1
    for n in range(changes):
        version += 1
        if n % 2 == 0:
            change = {"range": {"start": {"line": line, "character": end}, "end": {"line": line, "character": end}},
                      "text": " "}
        else:
            change = {"range": {"start": {"line": line, "character": end},
                                "end": {"line": line, "character": end + 1}}, "text": ""}
        start = time.perf_counter()
        client.change(uri, version, [change])
        client.diagnostics(uri, version, timeout=300)
        times.append(time.perf_counter() - start)
    return times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("workdir")
    parser.add_argument("--smoke", action="store_true", help="few runs, small programs: that it runs at all")
    args = parser.parse_args()
    os.makedirs(args.workdir, exist_ok=True)
    runs = 5 if args.smoke else 60
    big_runs = 3 if args.smoke else 15
    rows = []  # (what, median, p90, target)

    client = Client([args.server])
    caps = client.initialize({"textDocument": {"documentSymbol": {"hierarchicalDocumentSymbolSupport": True}}})
    capabilities = caps["capabilities"]

    # ---- 100 KB ----
    text = program(args.workdir, 100 * 1000, 1)
    uri = "file:///bench/100k.sy"
    client.open(uri, text)
    client.diagnostics(uri, 1, timeout=300)
    times = change_to_diagnostics(client, uri, text, runs)
    rows.append(("100 KB: change to diagnostics", statistics.median(times), percentile(times, 0.9), "30 ms"))

    names = positions_of_names(text, runs)
    doc = {"textDocument": {"uri": uri}}
    requests = [
        ("hoverProvider", "textDocument/hover", True, "5 ms"),
        ("definitionProvider", "textDocument/definition", True, "5 ms"),
        ("referencesProvider", "textDocument/references", True, None),
        ("documentHighlightProvider", "textDocument/documentHighlight", True, None),
        ("completionProvider", "textDocument/completion", True, None),
        ("selectionRangeProvider", "textDocument/selectionRange", True, None),
        ("documentSymbolProvider", "textDocument/documentSymbol", False, None),
        ("foldingRangeProvider", "textDocument/foldingRange", False, None),
        ("semanticTokensProvider", "textDocument/semanticTokens/full", False, None),
        ("inlayHintProvider", "textDocument/inlayHint", False, None),
    ]
    for capability, method, at_names, target in requests:
        if not capabilities.get(capability):
            rows.append(("100 KB: " + method, None, None, target or ""))
            continue
        times = []
        for line, character in (names if at_names else [(0, 0)] * runs):
            params = dict(doc)
            position = {"line": line, "character": character}
            if method == "textDocument/selectionRange":
                params["positions"] = [position]
            elif at_names:
                params["position"] = position
                if method == "textDocument/references":
                    params["context"] = {"includeDeclaration": True}
            elif method == "textDocument/inlayHint":
                params["range"] = {"start": {"line": 0, "character": 0}, "end": {"line": 10 ** 6, "character": 0}}
            start = time.perf_counter()
            client.result(method, params)
            times.append(time.perf_counter() - start)
        rows.append(("100 KB: " + method, statistics.median(times), percentile(times, 0.9), target or ""))
    client.notify("textDocument/didClose", doc)

    # ---- 1 MB ----
    text = program(args.workdir, 1000 * 1000, 2)
    uri = "file:///bench/1m.sy"
    client.open(uri, text)
    client.diagnostics(uri, 1, timeout=300)
    times = change_to_diagnostics(client, uri, text, big_runs)
    rows.append(("1 MB: change to diagnostics", statistics.median(times), percentile(times, 0.9), "300 ms"))
    client.notify("textDocument/didClose", {"textDocument": {"uri": uri}})

    # ---- 10 MB beside a small one ----
    size = (1 if args.smoke else 10) * 1000 * 1000
    big = program(args.workdir, size, 3)
    small_uri = "file:///bench/small.sy"
    client.open(small_uri, "int main() {\n  int a = 1;\n  return a;\n}\n")
    client.diagnostics(small_uri, 1)
    big_uri = "file:///bench/big.sy"
    base = rss_kb(client.process.pid)
    start = time.perf_counter()
    client.open(big_uri, big)
    waits = []
    for _ in range(big_runs):
        t = time.perf_counter()
        client.result("textDocument/documentSymbol", {"textDocument": {"uri": small_uri}})
        waits.append(time.perf_counter() - t)
    client.diagnostics(big_uri, 1, timeout=600)
    opened = time.perf_counter() - start
    rows.append(("%d MB: open to diagnostics" % (size // 1000000), opened, opened, ""))
    rows.append(("small document while %d MB is analysed" % (size // 1000000), statistics.median(waits),
                 percentile(waits, 0.9), "not held up"))
    open_rss = rss_kb(client.process.pid)
    client.notify("textDocument/didClose", {"textDocument": {"uri": big_uri}})
    client.diagnostics(big_uri, None)
    time.sleep(0.5)
    closed_rss = rss_kb(client.process.pid)
    for n in range(2):
        client.open(big_uri, big, 1)
        client.diagnostics(big_uri, 1, timeout=600)
        client.notify("textDocument/didClose", {"textDocument": {"uri": big_uri}})
        client.diagnostics(big_uri, None)
    time.sleep(0.5)
    again_rss = rss_kb(client.process.pid)
    status = client.finish()

    print("sysy-lsp through its protocol (times: median, 90th percentile; target)")
    width = max(len(r[0]) for r in rows)
    for what, median, p90, target in rows:
        if median is None:
            print("  %-*s  (not offered by this server)" % (width, what))
        else:
            print("  %-*s  %10s  %10s  %s" % (width, what, ms(median), ms(p90), target))
    print("memory (resident): %.0f MB before the %d MB document, %.0f MB with it open, %.0f MB after closing, "
          "%.0f MB after opening and closing it twice more" % (base / 1024, size // 1000000, open_rss / 1024,
                                                               closed_rss / 1024, again_rss / 1024))
    return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
