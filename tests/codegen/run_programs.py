#!/usr/bin/env python3
"""The corpus's programs lowered by the code generator and run: each
module's text (codegen_emit_ir) compiled by clang at -O0, linked with the
runtime library by the tree's C compiler, run with its input; its output
and status must be the recorded ones, as the graders compare them. Every
other program is lowered with -g, so that the back end also takes the debug
information. Skips (status 77) without the corpus.

    run_programs.py --emit EXE --clang CLANG --cc CC --runtime LIB --work DIR
                    [--every K] [--offset I] [--link-flag FLAG]...
"""
import argparse
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import program_runs as runs  # noqa: E402

SKIP = 77


def main():
    parser = argparse.ArgumentParser()
    for option in ("--emit", "--clang", "--cc", "--runtime", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--offset", type=int, default=0)
    parser.add_argument("--link-flag", action="append", default=[])
    args = parser.parse_args()

    corpus = runs.corpus_dir()
    if not corpus:
        print("skipped: no corpus beside the project (../shared/corpus)")
        return SKIP
    names = runs.sample(runs.accepted_runs(corpus), args.every, args.offset)
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    failed = []
    for k, name in enumerate(names):
        ll, obj, exe = work / (name + ".ll"), work / (name + ".o"), work / name
        command = [args.emit, str(runs.program(corpus, name))] + (["-g"] if k % 2 else [])
        with open(ll, "wb") as out:
            emitted = subprocess.run(command, stdout=out, stderr=subprocess.PIPE)
        steps = [emitted]
        if emitted.returncode == 0:
            steps.append(subprocess.run([args.clang, "-O0", "-c", str(ll), "-o", str(obj)], capture_output=True))
        if steps[-1].returncode == 0:
            steps.append(subprocess.run([args.cc, str(obj), args.runtime, "-o", str(exe)] + args.link_flag,
                                        capture_output=True))
        if steps[-1].returncode != 0:
            failed.append("%s: does not build: %s" % (name, steps[-1].stderr.decode(errors="replace").strip()[:400]))
            continue
        runs.check_run(corpus, name, [str(exe)], failed)
        for path in (ll, obj, exe):
            path.unlink(missing_ok=True)
    return runs.report(names, failed)


if __name__ == "__main__":
    sys.exit(main())
