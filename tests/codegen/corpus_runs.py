#!/usr/bin/env python3
"""The corpus's programs compiled by sysy-frontend and run: each accepted
program with a recorded run gives its recorded output and status, as the
graders compare them. Skips (status 77) without the corpus.

    corpus_runs.py --frontend FE --work DIR --mode run|exe|cross [-O N]
                   [--shard I/N] [--every K] [--target TRIPLE --runtime LIB]

run    sysy-frontend --run -ON prog.sy < input
exe    sysy-frontend -ON -o prog prog.sy, then ./prog < input
cross  sysy-frontend --emit=obj -ON --target=TRIPLE -o prog.o prog.sy, linked
       by TRIPLE-gcc with LIB (the runtime built for TRIPLE), run under
       qemu-user (skips where either is missing)

--shard I/N takes every N-th program from the I-th; --every K then keeps
every K-th of those (the sanitizer trees' sample).
"""
import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import program_runs as runs  # noqa: E402

SKIP = 77


def build(args, corpus, name, work):
    """(argv of the built program, None) or (None, why it did not build)."""
    source = str(runs.program(corpus, name))
    level = "-O%d" % args.opt
    if args.mode == "run":
        return [args.frontend, "--run", level, source], None
    exe = work / name
    if args.mode == "exe":
        output, status = runs.run([args.frontend, level, "-o", str(exe), source])
        return ([str(exe)], None) if status == 0 else (None, "status %d %s" % (status, output[:200]))
    obj = work / (name + ".o")
    output, status = runs.run([args.frontend, "--emit=obj", level, "--target=" + args.target, "-o", str(obj), source])
    if status != 0:
        return None, "status %d %s" % (status, output[:200])
    message = runs.build_twin(obj, exe, args.runtime, compiler=args.linker, opt="-O2", prelude=False)
    obj.unlink(missing_ok=True)
    return (args.emulator + [str(exe)], None) if not message else (None, message.strip()[:400])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--frontend", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mode", choices=["run", "exe", "cross"], required=True)
    parser.add_argument("-O", dest="opt", type=int, default=0)
    parser.add_argument("--shard", default="0/1")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--target")
    parser.add_argument("--runtime")
    args = parser.parse_args()

    corpus = runs.corpus_dir()
    if not corpus:
        print("skipped: no corpus beside the project (../shared/corpus)")
        return SKIP
    if args.mode == "cross":
        args.emulator = runs.emulator_for(args.target)
        args.linker = runs.c_compiler_for(args.target)
        if not args.emulator or not args.linker or not args.runtime:
            print("skipped: no %s-gcc, runtime or qemu-user for %s" % (args.target, args.target))
            return SKIP
    names = runs.accepted_runs(corpus)
    index, count = (int(part) for part in args.shard.split("/"))
    names = runs.sample(runs.shard(names, index, count), args.every)

    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    failed = []
    for name in names:
        argv, why = build(args, corpus, name, work)
        if why:
            failed.append("%s: does not build: %s" % (name, why))
            continue
        runs.check_run(corpus, name, argv, failed)
        if args.mode != "run":
            Path(argv[-1]).unlink(missing_ok=True)
    return runs.report(names, failed)


if __name__ == "__main__":
    sys.exit(main())
