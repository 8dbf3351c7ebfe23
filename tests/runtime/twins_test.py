#!/usr/bin/env python3
"""The corpus's programs as C twins: each accepted program with a recorded
run, compiled as C by clang behind the prelude, linked with the runtime
library, run with its input; its output and status must be the recorded
ones, as the graders compare them. Skips (status 77) without the corpus.

    twins_test.py --runtime LIB --work DIR [--shard I/N] [--every K]
                  [--link-flag FLAG]... [--target TRIPLE]

--shard I/N takes every N-th program from the I-th; --every K then keeps
every K-th of those (the sanitizer trees' sample). --target TRIPLE compiles
for that target with clang, links with TRIPLE-gcc and LIB (the runtime built
for it) and runs under qemu-user: a handful of programs that between them
call every runtime function.
"""
import argparse
import os
import re
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import program_runs as runs  # noqa: E402

SKIP = 77
RUNTIME_CALLS = ["getint", "getch", "getarray", "putint", "putch", "putarray", "putf", "starttime", "stoptime"]


def few_for_a_target(corpus, names):
    """For each runtime function, the smallest program (with its input)
    that calls it outside a comment: the same handful on every run."""
    comment = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
    sized = []
    for name in names:
        stdin = runs.input_of(corpus, name)
        source = runs.program(corpus, name)
        size = source.stat().st_size + (stdin.stat().st_size if stdin else 0)
        sized.append((size, name, comment.sub(" ", source.read_text(errors="replace"))))
    sized.sort()
    chosen = []
    for call in RUNTIME_CALLS:
        pattern = re.compile(r"\b%s\s*\(" % call)
        found = next((name for _, name, text in sized if pattern.search(text)), None)
        if found and found not in chosen:
            chosen.append(found)
    return chosen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--shard", default="0/1")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--link-flag", action="append", default=[])
    parser.add_argument("--target")
    args = parser.parse_args()

    corpus = runs.corpus_dir()
    if not corpus:
        print("skipped: no corpus beside the project (../shared/corpus)")
        return SKIP
    names = runs.accepted_runs(corpus)
    index, count = (int(part) for part in args.shard.split("/"))
    names = runs.sample(runs.shard(names, index, count), args.every)

    compile_flags, emulator, linker = [], None, None
    if args.target:
        emulator = runs.emulator_for(args.target)
        linker = runs.c_compiler_for(args.target)
        if not emulator or not linker:
            print("skipped: no %s-gcc or qemu-user for %s" % (args.target, args.target))
            return SKIP
        names = few_for_a_target(corpus, names)
        compile_flags = ["--target=" + args.target]

    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    failed = []
    for name in names:
        exe = work / name
        if args.target:
            # clang compiles (the programs need its extensions), the target's
            # gcc links with the runtime built by it.
            obj = work / (name + ".o")
            message = runs.build_twin(runs.program(corpus, name), obj, None, flags=compile_flags + ["-c"])
            if not message:
                message = runs.build_twin(obj, exe, args.runtime, compiler=linker, opt="-O2", prelude=False)
            obj.unlink(missing_ok=True)
            argv = emulator + [str(exe)]
        else:
            message = runs.build_twin(runs.program(corpus, name), exe, args.runtime, link_flags=args.link_flag)
            argv = [str(exe)]
        if message:
            failed.append("%s: does not build: %s" % (name, message.strip()[:400]))
            continue
        runs.check_run(corpus, name, argv, failed)
        exe.unlink(missing_ok=True)
    return runs.report(names, failed)


if __name__ == "__main__":
    sys.exit(main())
