#!/usr/bin/env python3
"""Seeded random programs (tests/support/random_programs.py), each run
through `sysy-frontend --run` (at -O0 and at its default) and as its C twin
compiled by clang and linked with the runtime library: the same output and
status. Skips (status 77) while the front end has no --run.

    random_programs_test.py SYSY_FRONTEND RUNTIME_LIB WORK_DIR [--count N] [--first SEED]
                            [--link-flag FLAG]... [--sound]

--link-flag goes to the twin's link (the sanitizers of an instrumented
RUNTIME_LIB).

--sound checks the generator itself, which needs no --run: the front end
accepts every program, and the twin built with clang's sanitizers (of
undefined behaviour and of addresses), the runtime's sources with it, runs
without a report, with the same output at -O0 as at -O2.
"""
import argparse
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import program_runs as runs  # noqa: E402
import random_programs  # noqa: E402

SKIP = 77
# `!a > b` is what the generator means, in both languages.
TWIN_FLAGS = ["-Wno-logical-not-parentheses"]


def has_run(frontend):
    done = subprocess.run([frontend, "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return b"--run" in done.stdout


def write(work, program):
    stem = work / ("rand_%d" % program.seed)
    for suffix, text in ((".sy", program.sysy), (".c", program.c), (".in", program.input)):
        stem.with_suffix(suffix).write_text(text)
    return stem


def sound(frontend, runtime, stem):
    """Why the program of `stem` is not a fair one, or None."""
    checked = subprocess.run([frontend, "--check", str(stem) + ".sy"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
    if checked.returncode != 0:
        return "the front end rejects it: " + checked.stdout.decode(errors="replace")[:600]
    results = []
    for opt, flags in (("-O2", ["-fsanitize=address,undefined", "-fno-sanitize-recover=all"]), ("-O0", [])):
        exe = Path(str(stem) + opt)
        # The runtime built in, sanitized with the program: a read that
        # overruns its array is the program's fault, found in the runtime.
        library = runs.RUNTIME_SOURCES if flags else runtime
        message = runs.build_twin(str(stem) + ".c", exe, library, opt=opt, flags=TWIN_FLAGS + flags)
        if message:
            return "its twin does not build: " + message[:600]
        with open(str(stem) + ".in", "rb") as stdin:
            done = subprocess.run([str(exe)], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=300)
        exe.unlink()
        if done.returncode < 0 or b"runtime error" in done.stderr or b"Sanitizer" in done.stderr:
            return "its twin misbehaves at %s: %s" % (opt, done.stderr.decode(errors="replace")[:600])
        results.append((done.stdout, done.returncode))
    if results[0] != results[1]:
        return "its twin gives one result at -O2 and another at -O0"
    return None


def compare(frontend, runtime, stem, link_flags):
    """How `--run` differs from the twin on the program of `stem`, or None."""
    exe = Path(str(stem) + ".twin")
    message = runs.build_twin(str(stem) + ".c", exe, runtime, flags=TWIN_FLAGS, link_flags=link_flags)
    if message:
        return "its twin does not build: " + message[:600]
    stdin = str(stem) + ".in"
    output, status = runs.run([str(exe)], stdin)
    exe.unlink()
    want = runs.result_text(output, status)
    for options in (["-O0"], []):
        got_output, got_status = runs.run([frontend, "--run"] + options + [str(stem) + ".sy"], stdin)
        if not runs.same(got_output, got_status, want):
            return "--run %s: %s" % (" ".join(options) or "(default)",
                                     runs.describe_difference(got_output, got_status, want))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("frontend")
    parser.add_argument("runtime")
    parser.add_argument("work")
    parser.add_argument("--count", type=int, default=30)
    parser.add_argument("--first", type=int, default=1)
    parser.add_argument("--link-flag", action="append", default=[])
    parser.add_argument("--sound", action="store_true")
    args = parser.parse_args()

    if not args.sound and not has_run(args.frontend):
        print("skipped: this sysy-frontend has no --run yet")
        return SKIP
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    failed = []
    seeds = range(args.first, args.first + args.count)
    for seed in seeds:
        stem = write(work, random_programs.generate(seed))
        if args.sound:
            problem = sound(args.frontend, args.runtime, stem)
        else:
            problem = compare(args.frontend, args.runtime, stem, args.link_flag)
        if problem:
            failed.append("seed %d (%s.sy): %s" % (seed, stem, problem))
    for line in failed:
        print("FAIL " + line)
    print("%d passed, %d failed" % (len(seeds) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
