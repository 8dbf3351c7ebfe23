#!/usr/bin/env python3
"""Measures sysy-frontend against clang and gcc -fsyntax-only on the same
programs as C, and against cat writing the same outline, then prints one table.

    bench.py FRONTEND WORKDIR [--smoke]

The programs are generated into WORKDIR once. The outlines (several GB at
the largest size) are written to a scratch directory in /dev/shm, which holds
them in memory without wearing a disk, or in WORKDIR where there is no
/dev/shm; a size whose outlines would not fit there is skipped and says so.

Times are medians of hyperfine runs; peak memory is the maximum resident set
that /usr/bin/time reports. Nothing here judges the figures: the verdicts in
the last table are information, and the exit status only says whether every
command ran and succeeded.
"""
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
import gen  # noqa: E402

MB = 1 << 20
FULL = {"sizes": [1, 10, 100], "set": 300, "runs": 5}
SMOKE = {"sizes": [1], "set": 10, "runs": 1}
TOOLS = ("sysy-frontend", "clang", "gcc", "cat")
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))


def q(path):
    return shlex.quote(path)


def stale(target):
    """True when `target` is missing or older than the generator."""
    generator = os.path.join(BENCH_DIR, "gen.py")
    return not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(generator)


def free_bytes(directory):
    st = os.statvfs(directory)
    return st.f_bavail * st.f_frsize


def available_memory():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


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


class Bench:
    def __init__(self, frontend, work, scratch, runs):
        self.frontend, self.work, self.scratch, self.runs = frontend, work, scratch, runs
        self.out = os.path.join(scratch, "out.txt")  # where the outlines are written

    def median_seconds(self, command):
        path = os.path.join(self.scratch, "hyperfine.json")
        args = ["hyperfine", "--style", "basic", "--runs", str(self.runs), "--export-json", path]
        if self.runs > 1:
            args += ["--warmup", "1"]
        # Each run writes a new file: truncating the last one's gigabytes is
        # not part of writing the outline.
        args += ["--prepare", "rm -f %s" % q(self.out)]
        subprocess.run(args + [command], check=True, stdout=sys.stderr)
        with open(path) as f:
            return json.load(f)["results"][0]["median"]

    def peak_mib(self, command):
        """Peak resident set of the command (of its largest process), in MiB."""
        path = os.path.join(self.scratch, "time.txt")
        if os.path.exists(self.out):
            os.remove(self.out)
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", path, "sh", "-c", command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(path) as f:
            return int(f.read().split()[-1]) / 1024

    def measure(self, row, tool, command):
        print("== %s: %s" % (row["label"], tool), file=sys.stderr)
        row["time"][tool] = self.median_seconds(command)
        row["memory"][tool] = self.peak_mib(command)

    def program(self, megabytes, outline_ratio):
        base = prepare_program(self.work, megabytes)
        sy, c = base + ".sy", base + ".c"
        row = {"label": "%d MB" % megabytes, "megabytes": os.path.getsize(sy) / MB, "time": {}, "memory": {}}
        # The front end's output, then the same bytes as cat's input; in
        # /dev/shm they take memory beside the front end's own.
        needed = 2 * outline_ratio * os.path.getsize(sy)
        memory = 60 * os.path.getsize(sy) + (needed if self.scratch.startswith("/dev/shm/") else 0)
        if free_bytes(self.scratch) < needed or available_memory() < memory:
            row["skipped"] = "needs %.1f GB free in %s and %.1f GB of memory" % (
                needed / 1e9, os.path.dirname(self.scratch), memory / 1e9)
            return row
        out, outline = self.out, os.path.join(self.scratch, "outline.txt")
        try:
            self.measure(row, "sysy-frontend", "%s %s > %s" % (q(self.frontend), q(sy), q(out)))
            os.replace(out, outline)
            row["outline_ratio"] = os.path.getsize(outline) / os.path.getsize(sy)
            self.measure(row, "cat", "cat %s > %s" % (q(outline), q(out)))
        finally:
            for path in (out, outline):
                if os.path.exists(path):
                    os.remove(path)
        self.measure(row, "clang", "clang -fsyntax-only %s" % q(c))
        self.measure(row, "gcc", "gcc -fsyntax-only %s" % q(c))
        return row

    def small_set(self, count):
        directory = prepare_set(self.work, count)
        names = sorted(n[:-3] for n in os.listdir(directory) if n.endswith(".sy"))
        outlines = os.path.join(self.scratch, "outlines")
        os.makedirs(outlines, exist_ok=True)
        lists = {ext: os.path.join(self.scratch, "set.%s.list" % ext) for ext in ("sy", "c", "outline")}
        with open(lists["sy"], "w") as sy, open(lists["c"], "w") as c, open(lists["outline"], "w") as o:
            for n in names:
                sy.write(os.path.join(directory, n + ".sy\n"))
                c.write(os.path.join(directory, n + ".c\n"))
                o.write(os.path.join(outlines, n + ".outline\n"))
                with open(os.path.join(outlines, n + ".outline"), "w") as f:
                    subprocess.run([self.frontend, os.path.join(directory, n + ".sy")], stdout=f, check=True)
        row = {"label": "%d small" % len(names), "time": {}, "memory": {},
               "megabytes": sum(os.path.getsize(os.path.join(directory, n + ".sy")) for n in names) / MB}
        out = self.out
        # One process per program, as a test suite runs them; xargs adds the
        # same small start-up cost to every command.
        self.measure(row, "sysy-frontend", "xargs -n1 %s < %s > %s" % (q(self.frontend), q(lists["sy"]), q(out)))
        self.measure(row, "clang", "xargs -n1 clang -fsyntax-only < %s" % q(lists["c"]))
        self.measure(row, "gcc", "xargs -n1 gcc -fsyntax-only < %s" % q(lists["c"]))
        self.measure(row, "cat", "xargs -n1 cat < %s > %s" % (q(lists["outline"]), q(out)))
        return row


def table(rows):
    head = ("input", "size MB") + tuple("%s s" % t for t in TOOLS) + ("clang/fe", "fe/cat") + tuple(
        "%s MiB" % t for t in TOOLS)
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        cells = [r["label"], "%.2f" % r["megabytes"]]
        if "skipped" in r:
            cells += ["skipped: " + r["skipped"]] + [""] * (len(head) - 3)
        else:
            t, m = r["time"], r["memory"]
            cells += ["%.3f" % t[name] for name in TOOLS]
            cells += ["%.2f" % (t["clang"] / t["sysy-frontend"]), "%.2f" % (t["sysy-frontend"] / t["cat"])]
            cells += ["%.0f" % m[name] for name in TOOLS]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines)


def targets(rows):
    """The targets, each with its measured value."""
    checks = []
    programs = [r for r in rows if r["label"].endswith("MB") and "skipped" not in r]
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
        for key in ("time", "memory"):
            before = first[key]["sysy-frontend"] / first["megabytes"]
            after = last[key]["sysy-frontend"] / last["megabytes"]
            growth = after / before - 1
            checks.append(("%s per MB, %s to %s: growth <= 25 %%" % (key, first["label"], last["label"]),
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
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))  # so that the scratch goes too
    scratch = tempfile.mkdtemp(prefix="sysy-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else work)
    try:
        bench = Bench(frontend, work, scratch, plan["runs"])
        rows, ratio = [], 80  # outline bytes per source byte, until one is measured
        for size in plan["sizes"]:
            rows.append(bench.program(size, ratio))
            ratio = rows[-1].get("outline_ratio", ratio)
        rows.append(bench.small_set(plan["set"]))
    finally:
        shutil.rmtree(scratch)
    print(table(rows))
    print()
    print(targets(rows))


if __name__ == "__main__":
    main(sys.argv)
