#!/usr/bin/env python3
"""Measures sysy-frontend against clang and gcc -fsyntax-only on the same
programs as C, and against cat writing the same outline, then prints one table.

    bench.py FRONTEND WORKDIR [--smoke]

Times are medians of hyperfine runs; peak memory is the maximum resident set
that /usr/bin/time reports. Nothing here judges the figures: the verdicts in
the last table are information, and the exit status only says whether every
command ran and succeeded.
"""
import json
import os
import shlex
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
import gen  # noqa: E402

MB = 1 << 20
FULL = {"sizes": [1, 10, 100], "set": 300, "runs": 5}
SMOKE = {"sizes": [1], "set": 10, "runs": 1}
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))


def q(path):
    return shlex.quote(path)


def stale(target):
    """True when `target` is missing or older than the generator."""
    generator = os.path.join(BENCH_DIR, "gen.py")
    return not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(generator)


def prepare_program(work, megabytes):
    base = os.path.join(work, "program-%dmb" % megabytes)
    if stale(base + ".c"):
        print("generating %d MB program" % megabytes, file=sys.stderr)
        gen.write(base, gen.Generator(megabytes).program(megabytes * MB))
    return base


def prepare_set(work, count):
    directory = os.path.join(work, "set-%d" % count)
    if stale(os.path.join(directory, "%03d.c" % (count - 1))):
        print("generating %d small programs" % count, file=sys.stderr)
        gen.write_set(count, 1, directory)
    return directory


def hyperfine(commands, runs, json_path):
    """Median seconds of each command, by name."""
    args = ["hyperfine", "--style", "basic", "--runs", str(runs), "--export-json", json_path]
    if runs > 1:
        args += ["--warmup", "1"]
    for name, command in commands:
        args += ["-n", name, command]
    subprocess.run(args, check=True, stdout=sys.stderr)
    with open(json_path) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def peak_mib(command, work):
    """Peak resident set of the command (of its largest process), in MiB."""
    out = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out, "sh", "-c", command], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        return int(f.read().split()[-1]) / 1024


def measure(label, commands, runs, work):
    print("== %s" % label, file=sys.stderr)
    times = hyperfine(commands, runs, os.path.join(work, "hyperfine.json"))
    memory = {name: peak_mib(command, work) for name, command in commands}
    return {"label": label, "time": times, "memory": memory}


def bench_program(frontend, work, megabytes, runs):
    base = prepare_program(work, megabytes)
    outline, scratch = base + ".outline", os.path.join(work, "out.txt")
    # The floor's input: the outline that the front end writes.
    with open(outline, "w") as f:
        subprocess.run([frontend, base + ".sy"], stdout=f, check=True)
    commands = [
        ("sysy-frontend", "%s %s > %s" % (q(frontend), q(base + ".sy"), q(scratch))),
        ("clang", "clang -fsyntax-only %s" % q(base + ".c")),
        ("gcc", "gcc -fsyntax-only %s" % q(base + ".c")),
        ("cat", "cat %s > %s" % (q(outline), q(scratch))),
    ]
    try:
        row = measure("%d MB" % megabytes, commands, runs, work)
    finally:
        for path in (outline, scratch):  # gigabytes at the largest size
            if os.path.exists(path):
                os.remove(path)
    row["megabytes"] = os.path.getsize(base + ".sy") / MB
    return row


def bench_set(frontend, work, count, runs):
    directory = prepare_set(work, count)
    names = sorted(n[:-3] for n in os.listdir(directory) if n.endswith(".sy"))[:count]
    lists = {}
    for ext in ("sy", "c", "outline"):
        lists[ext] = os.path.join(work, "set.%s.list" % ext)
        with open(lists[ext], "w") as f:
            f.writelines(os.path.join(directory, "%s.%s\n" % (n, ext)) for n in names)
    for n in names:
        with open(os.path.join(directory, n + ".outline"), "w") as f:
            subprocess.run([frontend, os.path.join(directory, n + ".sy")], stdout=f, check=True)
    scratch = os.path.join(work, "out.txt")
    # One process per program, as a test suite runs them; xargs adds the same
    # small start-up cost to every command.
    commands = [
        ("sysy-frontend", "xargs -n1 %s < %s > %s" % (q(frontend), q(lists["sy"]), q(scratch))),
        ("clang", "xargs -n1 clang -fsyntax-only < %s" % q(lists["c"])),
        ("gcc", "xargs -n1 gcc -fsyntax-only < %s" % q(lists["c"])),
        ("cat", "xargs -n1 cat < %s > %s" % (q(lists["outline"]), q(scratch))),
    ]
    row = measure("%d small" % len(names), commands, runs, work)
    row["megabytes"] = sum(os.path.getsize(os.path.join(directory, n + ".sy")) for n in names) / MB
    return row


def table(rows):
    tools = ("sysy-frontend", "clang", "gcc", "cat")
    head = ("input", "size MB") + tuple("%s s" % t for t in tools) + (
        "clang/fe", "fe/cat") + tuple("%s MiB" % t for t in tools)
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        t, m = r["time"], r["memory"]
        cells = [r["label"], "%.2f" % r["megabytes"]]
        cells += ["%.3f" % t[name] for name in tools]
        cells += ["%.2f" % (t["clang"] / t["sysy-frontend"]), "%.2f" % (t["sysy-frontend"] / t["cat"])]
        cells += ["%.0f" % m[name] for name in tools]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def targets(rows):
    """The targets, each with its measured value."""
    checks = []
    programs = [r for r in rows if r["label"].endswith("MB")]
    for r in programs:
        t, m = r["time"], r["memory"]
        if r["label"] in ("1 MB", "10 MB"):
            checks.append(("%s: fe <= 0.5 x clang" % r["label"], "%.2f x" % (t["sysy-frontend"] / t["clang"]),
                           t["sysy-frontend"] <= 0.5 * t["clang"]))
        checks.append(("%s: fe <= 3 x cat" % r["label"], "%.2f x" % (t["sysy-frontend"] / t["cat"]),
                       t["sysy-frontend"] <= 3 * t["cat"]))
        checks.append(("%s: fe memory <= clang" % r["label"], "%.2f x" % (m["sysy-frontend"] / m["clang"]),
                       m["sysy-frontend"] <= m["clang"]))
    if len(programs) > 1:
        first, last = programs[0], programs[-1]
        for key, what in (("time", "time"), ("memory", "memory")):
            before = first[key]["sysy-frontend"] / first["megabytes"]
            after = last[key]["sysy-frontend"] / last["megabytes"]
            growth = after / before - 1
            checks.append(("%s per MB, %s to %s: growth <= 25 %%" % (what, first["label"], last["label"]),
                           "%+.0f %%" % (100 * growth), growth <= 0.25))
    for r in rows:
        if not r["label"].endswith("MB"):
            t = r["time"]
            checks.append(("%s: fe >= 10 x faster than clang" % r["label"],
                           "%.1f x" % (t["clang"] / t["sysy-frontend"]), t["clang"] >= 10 * t["sysy-frontend"]))
    lines = ["| target | measured | met |", "|---|---|---|"]
    lines += ["| %s | %s | %s |" % (name, value, "yes" if ok else "no") for name, value, ok in checks]
    return "\n".join(lines)


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--smoke"):
        sys.exit(__doc__)
    frontend, work = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    plan = SMOKE if len(argv) == 4 else FULL
    os.makedirs(work, exist_ok=True)
    rows = [bench_program(frontend, work, size, plan["runs"]) for size in plan["sizes"]]
    rows.append(bench_set(frontend, work, plan["set"], plan["runs"]))
    print(table(rows))
    print()
    print(targets(rows))


if __name__ == "__main__":
    main(sys.argv)
