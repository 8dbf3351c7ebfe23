#!/usr/bin/env python3
"""Measures sysy-frontend against clang and gcc -fsyntax-only on the same
programs as C, and against cat writing the same outline, then against peers
that also parse a program and print its tree, and prints the tables.

    bench.py FRONTEND WORKDIR [--smoke] [--sizes 1,10,...]

The peers are clang -fsyntax-only -Xclang -ast-dump and tree-sitter's C
grammar (bench/ts_dump.c), each writing its tree to a file as the front end
writes its outline. ts_dump is built in WORKDIR/ts against the system's
tree-sitter runtime (libtree-sitter-dev) and the parser.c of the tree-sitter-c
package, fetched there once with npm. A peer whose tools are missing is
skipped with a message; the rest of the benchmark still runs.

The programs are generated into WORKDIR once. The outlines (several GB at
the largest size) are written to a scratch directory in /dev/shm, which holds
them in memory without wearing a disk, or in WORKDIR where there is no
/dev/shm; a size whose outlines would not fit there is skipped and says so.

Times are medians of hyperfine runs; peak memory is the maximum resident set
that /usr/bin/time reports. The floor of the front end's memory is what the
nodes of each program's tree need at the least, each its own size and 16
bytes for its handle's count: bench/node_floor.cpp counts them, built in
WORKDIR against the library beside FRONTEND (its build tree). Nothing here
judges the figures: the verdicts in the last table are information, and the
exit status only says whether every command ran and succeeded.
"""
import argparse
import collections
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
import gen  # noqa: E402
import sema_bench  # noqa: E402

MB = 1 << 20
FULL = {"sizes": [1, 10, 100], "set": 300, "runs": 5}
SMOKE = {"sizes": [1], "set": 10, "runs": 1}
TOOLS = ("sysy-frontend", "clang", "gcc", "cat")
BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
# The newest tree-sitter-c whose parser.c is language version 14: from 0.24
# it is 15, which the 0.20 runtime of Debian 12 refuses (it reads 13 and 14).
TS_C_VERSION = "0.23.6"


# A command of the tree table: something that parses the program and prints
# its tree on standard output, which the benchmark sends to a file.
#   program(frontend, sy, c)              the command for one program, or None
#   small_set(frontend, sy_list, c_list)  the command for the small programs,
#                                         whose paths the list files hold one
#                                         a line; or None
Line = collections.namedtuple("Line", "name program small_set")

# The front end's own commands besides the outline, measured and shown beside
# the peers; for example
#   Line("sysy-frontend --emit=json",
#        lambda fe, sy, c: "%s --emit=json %s" % (q(fe), q(sy)), None)
#   Line("sysy-frontend --check", None,
#        lambda fe, sy_list, c_list: "xargs %s --check < %s" % (q(fe), q(sy_list)))
FRONTEND_VARIANTS = (
    # The tree as JSON: compare its output MB/s with the outline's.
    Line("sysy-frontend --emit=json",
         lambda fe, sy, c: "%s --emit=json %s" % (q(fe), q(sy)),
         lambda fe, sy_list, c_list: "xargs -n1 %s --emit=json < %s" % (q(fe), q(sy_list))),
)


class Unavailable(Exception):
    """A peer's tools are missing; the message says which."""


def q(path):
    return shlex.quote(path)


def stale_against(target, sources):
    """True when `target` is missing or older than any of `sources`."""
    return not os.path.exists(target) or any(os.path.getmtime(target) < os.path.getmtime(s) for s in sources)


def stale(target):
    """True when `target` is missing or older than the generator."""
    return stale_against(target, (os.path.join(BENCH_DIR, "gen.py"),))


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


def node_floor_tool(frontend, work):
    """bench/node_floor.cpp built against the library of FRONTEND's build
    tree; None, with a message, where it cannot be built."""
    build = os.path.dirname(frontend)
    library = os.path.join(build, "libsysyfrontend.a")
    source = os.path.join(BENCH_DIR, "node_floor.cpp")
    program = os.path.join(work, "node_floor")
    if not os.path.exists(library):
        print("no node floor: %s is missing" % library, file=sys.stderr)
        return None
    if stale_against(program, (source, library)):
        cxx = os.environ.get("CXX", "c++")
        # Every layer's folder, as the project's own targets include them.
        layers = os.path.join(BENCH_DIR, "..", "frontend")
        includes = []
        for layer in sorted(os.listdir(layers)):
            if os.path.isdir(os.path.join(layers, layer)):
                includes += ["-I", os.path.join(layers, layer)]
        args = [cxx, "-std=c++17", "-O2", "-Wall", "-Wextra"] + includes + [
                "-I", os.path.join(build, "generated"), "-o", program + ".tmp", source, library, "-pthread"]
        try:
            run_quietly(args, "building node_floor")
        except Unavailable as e:
            print("no node floor: %s" % e, file=sys.stderr)
            return None
        os.replace(program + ".tmp", program)
    return program


def sema_tables_tool(frontend, work):
    """bench/sema_tables.cpp built against the library and the installed
    headers' layout of FRONTEND's build tree; None, with a message, where it
    cannot be built."""
    build = os.path.dirname(frontend)
    library = os.path.join(build, "libsysyfrontend.a")
    source = os.path.join(BENCH_DIR, "sema_tables.cpp")
    program = os.path.join(work, "sema_tables")
    if not os.path.exists(library):
        print("no side-table figures: %s is missing" % library, file=sys.stderr)
        return None
    if stale_against(program, (source, library)):
        cxx = os.environ.get("CXX", "c++")
        args = [cxx, "-std=c++17", "-O2", "-Wall", "-Wextra", "-I", os.path.join(build, "include", "sysy-frontend"),
                "-o", program + ".tmp", source, library, "-pthread"]
        try:
            run_quietly(args, "building sema_tables")
        except Unavailable as e:
            print("no side-table figures: %s" % e, file=sys.stderr)
            return None
        os.replace(program + ".tmp", program)
    return program


def sema_tables(tool, sy):
    """The semantic model's figures for `sy`, as sema_tables reports them; None without the tool."""
    if tool is None:
        return None
    done = subprocess.run([tool, sy], stdout=subprocess.PIPE, check=True, text=True)
    return json.loads(done.stdout)


def node_floor(tool, sy):
    """The floor of the tree of `sy`, as node_floor reports it; None without the tool."""
    if tool is None:
        return None
    done = subprocess.run([tool, sy], stdout=subprocess.PIPE, check=True, text=True)
    return json.loads(done.stdout)


def clang_ast_dump(work):
    if not shutil.which("clang"):
        raise Unavailable("clang is not installed")
    command = "clang -fsyntax-only -Xclang -ast-dump"
    return (lambda fe, sy, c: "%s %s" % (command, q(c)),
            lambda fe, sy_list, c_list: "xargs -n1 %s < %s" % (command, q(c_list)))


def run_quietly(args, what, **options):
    """Runs a set-up command; a failure makes the peer unavailable, with the
    command's first words (without any stack trace) as the reason."""
    try:
        done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **options)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise Unavailable("%s: %s" % (what, e))
    if done.returncode != 0:
        words = [line.strip()[:200] for line in done.stdout.splitlines()
                 if line.strip() and not line.strip().startswith(("at ", "npm error     at "))][:4]
        raise Unavailable("%s failed: %s" % (what, " / ".join(words) or "exit status %d" % done.returncode))
    return done.stdout


def fetch_tree_sitter_c(directory):
    """The tree-sitter-c package's src directory, fetched with npm once. Only
    the tarball is needed: its Node binding is not built."""
    src = os.path.join(directory, "tree-sitter-c-%s" % TS_C_VERSION, "src")
    if os.path.exists(os.path.join(src, "parser.c")):
        return src
    if not shutil.which("npm"):
        raise Unavailable("npm is not installed, so tree-sitter-c cannot be fetched (bench/run.sh installs it)")
    tarball = os.path.join(directory, "tree-sitter-c-%s.tgz" % TS_C_VERSION)
    if not os.path.exists(tarball):
        print("fetching tree-sitter-c %s with npm" % TS_C_VERSION, file=sys.stderr)
        env = dict(os.environ, NPM_CONFIG_UPDATE_NOTIFIER="false", NPM_CONFIG_FUND="false")
        # No retries: with no network the peer is skipped, not waited for.
        run_quietly(["npm", "pack", "--fetch-retries=0", "--pack-destination", directory,
                     "tree-sitter-c@" + TS_C_VERSION], "npm pack tree-sitter-c", cwd=directory, env=env, timeout=180)
        if not os.path.exists(tarball):
            raise Unavailable("npm pack tree-sitter-c wrote no %s" % tarball)
    # Only the generated parser and its headers, and only under src/.
    staging = tempfile.mkdtemp(dir=directory)
    safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
    try:
        with tarfile.open(tarball) as archive:
            members = [m for m in archive.getmembers() if m.isfile() and m.name.startswith("package/src/")
                       and ".." not in m.name.split("/") and m.name.endswith((".c", ".h"))]
            for m in members:
                m.name = m.name[len("package/"):]
                archive.extract(m, staging, **safe)
        if not os.path.exists(os.path.join(staging, "src", "parser.c")):
            raise Unavailable("%s holds no src/parser.c" % tarball)
        os.makedirs(os.path.dirname(src), exist_ok=True)
        os.rename(os.path.join(staging, "src"), src)
    finally:
        shutil.rmtree(staging)
    return src


def tree_sitter(work):
    directory = os.path.abspath(os.path.join(work, "ts"))
    os.makedirs(directory, exist_ok=True)
    cc = os.environ.get("CC", "cc")
    if not shutil.which(cc):
        raise Unavailable("no C compiler (%s) to build ts_dump" % cc)
    if not os.path.exists("/usr/include/tree_sitter/api.h") and subprocess.run(
            ["pkg-config", "--exists", "tree-sitter"], stderr=subprocess.DEVNULL).returncode != 0:
        raise Unavailable("the tree-sitter runtime is not installed (libtree-sitter-dev; bench/run.sh installs it)")
    src = fetch_tree_sitter_c(directory)
    parser = os.path.join(directory, "parser-%s.o" % TS_C_VERSION)
    if not os.path.exists(parser):
        print("building tree-sitter-c %s" % TS_C_VERSION, file=sys.stderr)
        run_quietly([cc, "-O2", "-c", "-I", src, os.path.join(src, "parser.c"), "-o", parser + ".tmp"],
                    "compiling tree-sitter-c's parser.c")
        os.replace(parser + ".tmp", parser)
    program, source = os.path.join(directory, "ts_dump"), os.path.join(BENCH_DIR, "ts_dump.c")
    if stale_against(program, (source, parser)):
        try:
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "tree-sitter"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True, check=True).stdout.split()
        except (OSError, subprocess.CalledProcessError):
            flags = ["-ltree-sitter"]
        run_quietly([cc, "-O2", "-Wall", "-Wextra", "-o", program + ".tmp", source, parser] + flags,
                    "building ts_dump")
        os.replace(program + ".tmp", program)
    # The runtime checks the grammar's language version when it is set: try
    # it once here, so that a mismatch skips the peer instead of failing it.
    sample = os.path.join(directory, "sample.c")
    with open(sample, "w") as f:
        f.write("int main(void) { return 0; }\n")
    run_quietly([program, sample], "ts_dump on a sample program")
    return (lambda fe, sy, c: "%s %s" % (q(program), q(c)),
            lambda fe, sy_list, c_list: "xargs -n1 %s < %s" % (q(program), q(c_list)))


# Each peer's set-up returns its two commands, as a Line has them, or raises
# Unavailable.
PEERS = (("clang -ast-dump", clang_ast_dump), ("tree-sitter", tree_sitter))


def tree_lines(work):
    """The tree table's commands whose tools are there; the rest are named
    with the reason."""
    lines, skipped = list(FRONTEND_VARIANTS), {}
    for name, peer in PEERS:
        try:
            lines.append(Line(name, *peer(work)))
        except Unavailable as e:
            print("skipping %s: %s" % (name, e), file=sys.stderr)
            skipped[name] = str(e)
    return lines, skipped


class Bench:
    def __init__(self, frontend, work, scratch, runs, lines, floor_tool=None, sema_tool=None, baseline=None):
        self.frontend, self.work, self.scratch, self.runs = frontend, work, scratch, runs
        self.baseline = baseline  # an earlier build, for the one-core comparison
        self.floor_tool = floor_tool
        self.sema_tool = sema_tool
        self.out = os.path.join(scratch, "out.txt")  # where the outlines are written
        self.lines = lines  # the tree table's commands
        # Per tree command, output bytes and peak memory bytes per source
        # byte, from the last program it ran on: what the next size needs.
        self.learned = {}

    def median_seconds(self, command, failures_allowed=False):
        path = os.path.join(self.scratch, "hyperfine.json")
        args = ["hyperfine", "--style", "basic", "--runs", str(self.runs), "--export-json", path]
        if failures_allowed:
            args.append("--ignore-failure")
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

    def trees(self, row, command_of, source_bytes, learn):
        """Measures each tree command that `command_of(line)` gives one for,
        writing its output to a file as the outline is."""
        for line in self.lines:
            command = command_of(line)
            if command is None:
                continue
            ratio, per_byte = self.learned.get(line.name, (80, 60))
            needed = ratio * source_bytes
            memory = per_byte * source_bytes + (needed if self.scratch.startswith("/dev/shm/") else 0)
            if free_bytes(self.scratch) < needed or available_memory() < memory:
                row["tree_skipped"][line.name] = "needs %.1f GB free in %s and %.1f GB of memory" % (
                    needed / 1e9, os.path.dirname(self.scratch), memory / 1e9)
                continue
            try:
                self.measure(row, line.name, "%s > %s" % (command, q(self.out)))
                row["output"][line.name] = os.path.getsize(self.out)
            finally:
                if os.path.exists(self.out):
                    os.remove(self.out)
            if learn:
                self.learned[line.name] = (row["output"][line.name] / source_bytes,
                                           row["memory"][line.name] * MB / source_bytes)

    def program(self, megabytes, outline_ratio):
        base = prepare_program(self.work, megabytes)
        sy, c = base + ".sy", base + ".c"
        row = {"label": "%d MB" % megabytes, "megabytes": os.path.getsize(sy) / MB, "time": {}, "memory": {},
               "output": {}, "tree_skipped": {}}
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
            row["output"]["sysy-frontend"] = os.path.getsize(outline)
            self.measure(row, "cat", "cat %s > %s" % (q(outline), q(out)))
            self.threads_and_cores(row, sy, outline)
        finally:
            for path in (out, outline):
                if os.path.exists(path):
                    os.remove(path)
        self.measure(row, "clang", "clang -fsyntax-only %s" % q(c))
        self.measure(row, "gcc", "gcc -fsyntax-only %s" % q(c))
        floor = node_floor(self.floor_tool, sy)
        if floor:
            row["floor"] = floor
        # --check with the semantic checks and without (both in the human and
        # JSON formats' mode, where they run), and the model's side tables.
        fe = q(self.frontend)
        row["check"] = {
            "syntax only": self.median_seconds("%s --check --diagnostics=json --syntax-only %s" % (fe, q(sy))),
            "with semantic checks": self.median_seconds("%s --check --diagnostics=json %s" % (fe, q(sy))),
        }
        tables = sema_tables(self.sema_tool, sy)
        if tables:
            row["sema"] = tables
        self.trees(row, lambda line: line.program and line.program(self.frontend, sy, c), os.path.getsize(sy), True)
        return row

    def same_bytes(self, command, expected):
        """Whether `command` writes exactly the file `expected` (its standard
        output, standard error and exit status compared as well, against
        SYSY_JOBS=1)."""
        with open(expected, "rb") as f:
            want = f.read()
        done = subprocess.run(command, shell=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return done.returncode == 0 and done.stdout == want and not done.stderr

    def threads_and_cores(self, row, sy, outline):
        """The same program on one thread (SYSY_JOBS=1, the path of before),
        on one core (taskset -c 0: one thread, as the affinity gives), and
        the baseline build on one core where there is one; and whether the
        bytes of every thread count are those of one thread."""
        fe, out = q(self.frontend), q(self.out)
        self.measure(row, "fe 1 thread", "env SYSY_JOBS=1 %s %s > %s" % (fe, q(sy), out))
        if shutil.which("taskset"):
            self.measure(row, "fe 1 core", "taskset -c 0 %s %s > %s" % (fe, q(sy), out))
            if self.baseline:
                self.measure(row, "baseline 1 core", "taskset -c 0 %s %s > %s" % (q(self.baseline), q(sy), out))
        one = os.path.join(self.scratch, "one-thread.txt")
        try:
            subprocess.run("env SYSY_JOBS=1 %s %s > %s" % (fe, q(sy), q(one)), shell=True, check=True)
            row["same_bytes"] = all(self.same_bytes("%s%s %s" % (env, fe, q(sy)), one)
                                    for env in ("", "env SYSY_JOBS=2 ", "env SYSY_JOBS=7 "))
        finally:
            os.remove(one)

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
                    subprocess.run([self.frontend, os.path.join(directory, n + ".sy")], stdout=f, check=True,
                                   env=dict(os.environ, SYSY_JOBS="1"))
        row = {"label": "%d small" % len(names), "time": {}, "memory": {}, "tree_skipped": {},
               "megabytes": sum(os.path.getsize(os.path.join(directory, n + ".sy")) for n in names) / MB,
               "output": {"sysy-frontend": sum(os.path.getsize(os.path.join(outlines, n + ".outline"))
                                               for n in names)}}
        row["same_bytes"] = all(
            self.same_bytes("env SYSY_JOBS=3 %s %s" % (q(self.frontend), q(os.path.join(directory, n + ".sy"))),
                            os.path.join(outlines, n + ".outline")) for n in names)
        out = self.out
        # One process per program, as a test suite runs them; xargs adds the
        # same small start-up cost to every command.
        self.measure(row, "sysy-frontend", "xargs -n1 %s < %s > %s" % (q(self.frontend), q(lists["sy"]), q(out)))
        self.measure(row, "clang", "xargs -n1 clang -fsyntax-only < %s" % q(lists["c"]))
        self.measure(row, "gcc", "xargs -n1 gcc -fsyntax-only < %s" % q(lists["c"]))
        self.measure(row, "cat", "xargs -n1 cat < %s > %s" % (q(lists["outline"]), q(out)))
        # Start-up, not size, sets the small programs' memory: nothing to
        # learn from them for a bigger input.
        self.trees(row, lambda line: line.small_set and line.small_set(self.frontend, lists["sy"], lists["c"]),
                   row["megabytes"] * MB, False)
        return row


    def corpus_check(self, programs):
        """--check over a directory of programs: all in one process, and one
        process per program, as a test suite would run them. Some programs
        are meant to fail, so exit statuses are not looked at."""
        names = sorted(n for n in os.listdir(programs) if n.endswith(".sy"))
        listing = os.path.join(self.scratch, "corpus.list")
        with open(listing, "w") as f:
            for n in names:
                f.write(os.path.join(programs, n) + "\n")
        row = {"label": "%d programs, --check" % len(names), "time": {}}
        fe = q(self.frontend)
        for tool, command in (("one process", "xargs %s --check < %s" % (fe, q(listing))),
                              ("a process each", "xargs -n1 %s --check < %s" % (fe, q(listing)))):
            print("== %s: %s" % (row["label"], tool), file=sys.stderr)
            row["time"][tool] = self.median_seconds("%s > /dev/null 2>&1" % command, failures_allowed=True)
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


def threads_table(rows):
    """The front end on all cores, on one thread (SYSY_JOBS=1) and on one
    core, and the baseline build on one core, with the peak memory of each."""
    names = ("sysy-frontend", "fe 1 thread", "fe 1 core", "baseline 1 core")
    head = ("input",) + tuple("%s s" % n for n in names) + tuple("%s MiB" % n for n in names) + (
        "1 thread / all", "same bytes")
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        if "skipped" in r or "fe 1 thread" not in r["time"]:
            continue
        t, m = r["time"], r["memory"]
        cells = [r["label"]] + ["%.3f" % t[n] if n in t else "" for n in names]
        cells += ["%.0f" % m[n] if n in m else "" for n in names]
        cells += ["%.2f" % (t["fe 1 thread"] / t["sysy-frontend"]), "yes" if r.get("same_bytes") else "no"]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out) if len(out) > 2 else ""


def tree_table(rows, lines, skipped):
    """The commands that parse a program and print its tree, each beside
    clang -fsyntax-only (which prints nothing) and beside the front end."""
    head = ("input", "command", "s", "MiB", "output MB", "output MB/s", "/ clang -fsyntax-only", "fe / this")
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        if "skipped" in r:
            out.append("| " + " | ".join([r["label"], "skipped: " + r["skipped"]] + [""] * (len(head) - 2)) + " |")
            continue
        t, m = r["time"], r["memory"]
        for name in ("sysy-frontend", "clang") + tuple(line.name for line in lines):
            shown = "clang -fsyntax-only" if name == "clang" else name
            if name in r["tree_skipped"]:
                cells = [r["label"], shown, "skipped: " + r["tree_skipped"][name]] + [""] * (len(head) - 3)
            elif name not in t:
                continue  # a command with nothing to run on this input
            else:
                output = "%.1f" % (r["output"][name] / MB) if name in r["output"] else ""
                rate = "%.0f" % (r["output"][name] / MB / t[name]) if name in r["output"] else ""
                cells = [r["label"], shown, "%.3f" % t[name], "%.0f" % m[name], output, rate,
                         "%.2f" % (t[name] / t["clang"]), "%.2f" % (t["sysy-frontend"] / t[name])]
            out.append("| " + " | ".join(cells) + " |")
    if skipped:
        out.append("")
    out += ["%s: skipped: %s" % (name, reason) for name, reason in skipped.items()]
    return "\n".join(out)


def memory_table(rows):
    """The front end's peak memory beside the floor of its tree."""
    head = ("input", "nodes", "node bytes", "floor MiB", "lists MiB", "peak MiB", "peak / floor",
            "peak per node B", "floor per node B")
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        if "floor" not in r or "skipped" in r:
            continue
        f = r["floor"]
        peak = r["memory"]["sysy-frontend"] * MB
        own = sum(n * size for n, size in f["classes"].values())
        out.append("| " + " | ".join([
            r["label"], "%d" % f["nodes"], "%.1f" % (own / f["nodes"]), "%.1f" % (f["floor_bytes"] / MB),
            "%.1f" % (f["list_bytes"] / MB), "%.1f" % (peak / MB), "%.3f" % (peak / f["floor_bytes"]),
            "%.1f" % (peak / f["nodes"]), "%.1f" % (f["floor_bytes"] / f["nodes"])]) + " |")
    return "\n".join(out) if len(out) > 2 else ""


def per_megabyte(rows):
    """Time and peak memory per MB of source at each size, against the
    smallest size."""
    programs = [r for r in rows if r["label"].endswith("MB") and "skipped" not in r]
    out = ["| input | s per MB | vs first | MiB per MB | vs first |", "|---|---|---|---|---|"]
    first = programs[0] if programs else None
    for r in programs:
        t = r["time"]["sysy-frontend"] / r["megabytes"]
        m = r["memory"]["sysy-frontend"] / r["megabytes"]
        t0 = first["time"]["sysy-frontend"] / first["megabytes"]
        m0 = first["memory"]["sysy-frontend"] / first["megabytes"]
        out.append("| %s | %.3f | %+.0f %% | %.1f | %+.0f %% |" % (r["label"], t, 100 * (t / t0 - 1), m,
                                                               100 * (m / m0 - 1)))
    return "\n".join(out)


def semantic_table(rows):
    """--check with and without the semantic checks, and the side tables."""
    programs = [r for r in rows if "check" in r]
    if not programs:
        return None
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    lines = ["| program | --check --syntax-only s | --check s | ratio | analysis s (in process) "
             "| side tables B/node (recorded / queried) | nodes with facts | cores |",
             "|---|---|---|---|---|---|---|---|"]
    for r in programs:
        c = r["check"]
        t = r.get("sema")
        lines.append("| %s | %.3f | %.3f | %.2f x | %s | %s | %s | %d |" % (
            r["label"], c["syntax only"], c["with semantic checks"], c["with semantic checks"] / c["syntax only"],
            "%.3f" % t["analyze_seconds"] if t else "-",
            "%.1f / %.1f" % (t["recorded_bytes_per_node"], t["bytes_per_node"]) if t else "-",
            "%d of %d" % (t["entries"], t["nodes"]) if t else "-", cores))
    return "\n".join(lines)


def check_table(row):
    t = row["time"]
    return "\n".join(["| %s | seconds |" % row["label"], "|---|---|",
                      "| one process | %.3f |" % t["one process"], "| a process each | %.3f |" % t["a process each"]])


def targets(rows, check=None):
    """The targets, each with its measured value."""
    checks = []
    if check:
        t = check["time"]
        checks.append(("%s: one process <= 0.2 x a process each" % check["label"],
                       "%.2f x" % (t["one process"] / t["a process each"]),
                       t["one process"] <= 0.2 * t["a process each"]))
    programs = [r for r in rows if r["label"].endswith("MB") and "skipped" not in r]
    for r in programs:
        t, m = r["time"], r["memory"]
        checks.append(("%s: fe <= 0.4 x clang" % r["label"], "%.2f x" % (t["sysy-frontend"] / t["clang"]),
                       t["sysy-frontend"] <= 0.4 * t["clang"]))
        if r["label"] in ("1 MB", "10 MB"):
            checks.append(("%s: fe <= 2 x cat" % r["label"], "%.2f x" % (t["sysy-frontend"] / t["cat"]),
                           t["sysy-frontend"] <= 2 * t["cat"]))
        else:
            checks.append(("%s: fe <= 3 x cat" % r["label"], "%.2f x" % (t["sysy-frontend"] / t["cat"]),
                           t["sysy-frontend"] <= 3 * t["cat"]))
        if "fe 1 core" in t:
            # Beyond noise: 5 %.
            reference, name = (t["baseline 1 core"], "the baseline") if "baseline 1 core" in t else (
                t["fe 1 thread"], "SYSY_JOBS=1 on all cores")
            checks.append(("%s: on one core (taskset -c 0) fe <= 1.05 x %s" % (r["label"], name),
                           "%.2f x" % (t["fe 1 core"] / reference), t["fe 1 core"] <= 1.05 * reference))
        checks.append(("%s: fe memory <= clang" % r["label"], "%.2f x" % (m["sysy-frontend"] / m["clang"]),
                       m["sysy-frontend"] <= m["clang"]))
    for r in programs:
        if "check" in r and r["label"] == "10 MB":
            c = r["check"]
            ratio = c["with semantic checks"] / c["syntax only"]
            checks.append(("10 MB: --check with the semantic checks <= 1.25 x --check --syntax-only",
                           "%.2f x" % ratio, ratio <= 1.25))
        if "sema" in r:
            b = r["sema"]["bytes_per_node"]
            checks.append(("%s: the model's side tables <= 24 B per node" % r["label"], "%.1f B" % b, b <= 24))
    for r in programs:
        if "floor" in r:
            f, peak = r["floor"], r["memory"]["sysy-frontend"] * MB
            checks.append(("%s: fe peak memory <= 1.1 x floor (%.0f MiB: %d nodes, each its size + %d B)"
                           % (r["label"], f["floor_bytes"] / MB, f["nodes"], f["count_bytes"]),
                           "%.3f x" % (peak / f["floor_bytes"]), peak <= 1.1 * f["floor_bytes"]))
    if len(programs) > 1:
        first, last = programs[0], programs[-1]
        for key in ("time", "memory"):
            before = first[key]["sysy-frontend"] / first["megabytes"]
            after = last[key]["sysy-frontend"] / last["megabytes"]
            growth = after / before - 1
            checks.append(("%s per MB, %s to %s: growth <= 25 %%" % (key, first["label"], last["label"]),
                           "%+.0f %%" % (100 * growth), growth <= 0.25))
            each = [r[key]["sysy-frontend"] / r["megabytes"] for r in programs]
            spread = max(each) / min(each) - 1
            checks.append(("%s per MB, %s: highest within 25 %% of lowest"
                           % (key, ", ".join(r["label"] for r in programs)), "%+.0f %%" % (100 * spread),
                           spread <= 0.25))
    for r in rows:
        if "same_bytes" in r:
            checks.append(("%s: bytes of every thread count identical to SYSY_JOBS=1" % r["label"],
                           "identical" if r["same_bytes"] else "differ", r["same_bytes"]))
    for r in rows:
        if not r["label"].endswith("MB"):
            t = r["time"]
            checks.append(("%s: fe >= 10 x faster than clang" % r["label"],
                           "%.1f x" % (t["clang"] / t["sysy-frontend"]), t["clang"] >= 10 * t["sysy-frontend"]))
    lines = ["| target | measured | met |", "|---|---|---|"]
    lines += ["| %s | %s | %s |" % (name, value, "yes" if ok else "no") for name, value, ok in checks]
    return "\n".join(lines)


def sizes(text):
    try:
        values = [int(v) for v in text.split(",")]
    except ValueError:
        values = []
    if not values or min(values) < 1:
        raise argparse.ArgumentTypeError("a comma-separated list of sizes in MB, such as 1,10")
    return values


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("frontend")
    parser.add_argument("workdir")
    parser.add_argument("--smoke", action="store_true", help="the 1 MB program and 10 small ones, one run each")
    parser.add_argument("--sizes", type=sizes, help="the program sizes in MB, such as 1,10")
    parser.add_argument("--baseline", help="an earlier build of sysy-frontend, timed beside this one on one core")
    parser.add_argument("--corpus", default=os.path.join(BENCH_DIR, "..", "..", "shared", "corpus", "programs"),
                        help="programs to check in one process and one process each (skipped when absent)")
    args = parser.parse_args(argv[1:])
    frontend, work = os.path.abspath(args.frontend), os.path.abspath(args.workdir)
    plan = dict(SMOKE if args.smoke else FULL)
    if args.sizes:
        plan["sizes"] = args.sizes
    os.makedirs(work, exist_ok=True)
    lines, skipped = tree_lines(work)
    floor_tool = node_floor_tool(frontend, work)
    sema_tool = sema_tables_tool(frontend, work)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))  # so that the scratch goes too
    scratch = tempfile.mkdtemp(prefix="sysy-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else work)
    try:
        baseline = os.path.abspath(args.baseline) if args.baseline else None
        bench = Bench(frontend, work, scratch, plan["runs"], lines, floor_tool, sema_tool, baseline)
        rows, ratio = [], 80  # outline bytes per source byte, until one is measured
        for size in plan["sizes"]:
            rows.append(bench.program(size, ratio))
            ratio = rows[-1].get("outline_ratio", ratio)
        rows.append(bench.small_set(plan["set"]))
        check = bench.corpus_check(args.corpus) if os.path.isdir(args.corpus) else None
        parentheses = sema_bench.deep_parentheses(bench, work)
    finally:
        shutil.rmtree(scratch)
    print(table(rows))
    print()
    threads = threads_table(rows)
    if threads:
        print(threads)
        print()
    print(tree_table(rows, lines, skipped))
    print()
    memory = memory_table(rows)
    if memory:
        print(memory)
        print()
    print(per_megabyte(rows))
    print()
    semantic = semantic_table(rows)
    if semantic:
        print(semantic)
        print()
    print(sema_bench.deep_parentheses_table(parentheses))
    print()
    if check:
        print(check_table(check))
        print()
    else:
        print("no corpus at %s: --check over many programs not measured" % args.corpus)
        print()
    print(targets(rows, check))


if __name__ == "__main__":
    main(sys.argv)
