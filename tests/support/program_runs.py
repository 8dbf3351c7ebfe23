"""Running SysY programs and judging their results, for the tests and the
benchmark: the corpus's programs that have a recorded run, their expected
output and status, the comparison the graders make, and C twins (a SysY
program compiled as C behind a prelude, linked with a runtime library).

    import program_runs as runs
    corpus = runs.corpus_dir(PROJECT_DIR)          # None without the corpus
    for name in runs.accepted_runs(corpus):
        text = runs.expected(corpus, name)         # output and status, as recorded
        runs.build_twin(runs.program(corpus, name), exe, runtime_lib)
        out, status = runs.run([exe], runs.input_of(corpus, name))
        ok = runs.same(out, status, text)

The recorded result, run/NAME.out, is the program's standard output and
then its exit status on a last line of its own (a newline is put between
them where the output does not end in one); trailing newlines are ignored
in the comparison.
"""
import os
import signal
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent
PROJECT = HERE.parent.parent
PRELUDE = HERE / "sysy_prelude.h"
RUNTIME_INCLUDE = PROJECT / "runtime"
# The runtime's own sources, to build into a program with its flags (a
# sanitizer's, say) in place of the library.
RUNTIME_SOURCES = sorted(RUNTIME_INCLUDE.glob("*.c"))

# clang reads a SysY program as C with these: the prelude declares the
# runtime and turns the timing statements into calls with their line;
# integer arithmetic wraps, as SysY's does, and every float operation is
# rounded on its own (no fused multiply-add on a target that has one). The warnings are C's view of
# SysY's own forms (a const-sized array is a GNU extension to C) and of the
# corpus's habits (empty bodies, constant conditions, unused values).
TWIN_FLAGS = ["-x", "c", "-std=gnu11", "-fwrapv", "-ffp-contract=off", "-include", str(PRELUDE), "-I", str(RUNTIME_INCLUDE),
              "-Wno-gnu-folding-constant", "-Wno-tautological-compare", "-Wno-dangling-else", "-Wno-empty-body",
              "-Wno-constant-logical-operand", "-Wno-unused-value"]


def corpus_dir(project=PROJECT):
    """The public corpus beside the project, or None where it is absent."""
    corpus = Path(project).resolve().parent / "shared" / "corpus"
    return corpus if (corpus / "programs").is_dir() and (corpus / "run").is_dir() else None


def program(corpus, name):
    return Path(corpus) / "programs" / (name + ".sy")


def input_of(corpus, name):
    """run/NAME.in, or None when the program reads nothing."""
    path = Path(corpus) / "run" / (name + ".in")
    return path if path.exists() else None


def runs(corpus):
    """The names (without .sy) of the programs with a recorded run, sorted."""
    return sorted(p.stem for p in (Path(corpus) / "run").glob("*.out") if program(corpus, p.stem).exists())


def accepted(corpus):
    """The names of the programs the front end accepts (status 0 in expected.tsv)."""
    names = set()
    with open(Path(corpus) / "expected.tsv", encoding="utf-8") as table:
        next(table)
        for row in table:
            cells = row.rstrip("\n").split("\t")
            if len(cells) > 1 and cells[1] == "0":
                names.add(cells[0][: -len(".sy")] if cells[0].endswith(".sy") else cells[0])
    return names


def accepted_runs(corpus):
    keep = accepted(corpus)
    return [name for name in runs(corpus) if name in keep]


def sample(names, every, offset=0):
    """Every `every`-th name from `offset`: the same sample on every run."""
    return list(names) if every <= 1 else [n for i, n in enumerate(names) if i % every == offset % every]


def shard(names, index, count):
    return [n for i, n in enumerate(names) if i % count == index]


def expected(corpus, name):
    """run/NAME.out as bytes: the output, then the status on a last line."""
    return (Path(corpus) / "run" / (name + ".out")).read_bytes()


def expected_parts(text):
    """(output, status) of a recorded result."""
    body = text.rstrip(b"\n")
    cut = body.rfind(b"\n")
    output, status = (body[: cut + 1], body[cut + 1 :]) if cut >= 0 else (b"", body)
    return output, int(status)


def result_text(output, status):
    """A run's output and status as the recorded results hold them."""
    joint = b"\n" if output and not output.endswith(b"\n") else b""
    return output + joint + str(status).encode()


def same(output, status, text):
    """Whether a run gave the recorded result, as the graders compare."""
    return result_text(output, status).rstrip(b"\n") == text.rstrip(b"\n")


def describe_difference(output, status, text, limit=200):
    """A short account of how a run differs from the recorded result."""
    want_out, want_status = expected_parts(text)
    got_out = output.rstrip(b"\n")
    want_out = want_out.rstrip(b"\n")
    parts = []
    if status != want_status:
        parts.append("status %d, expected %d" % (status, want_status))
    if got_out != want_out:
        at = next((i for i, (a, b) in enumerate(zip(got_out, want_out)) if a != b), min(len(got_out), len(want_out)))
        parts.append("output differs at byte %d: %r, expected %r" % (
            at, got_out[at : at + 40], want_out[at : at + 40]))
    return "; ".join(parts)[:limit] if parts else "same"


def check_run(corpus, name, argv, failed):
    """Runs argv with the program's input and, where it does not give the
    recorded result, adds a line saying how to `failed`."""
    output, status = run(argv, input_of(corpus, name))
    text = expected(corpus, name)
    if not same(output, status, text):
        failed.append("%s: %s" % (name, describe_difference(output, status, text)))


def report(names, failed):
    """Prints the failures and a count; the status a test script exits
    with (1 where one failed or nothing ran)."""
    for line in failed:
        print("FAIL " + line)
    print("%d passed, %d failed" % (len(names) - len(failed), len(failed)))
    return 1 if failed or not names else 0


def status_of(returncode):
    """A process's status as a shell reports it: 128 + N when signal N ended it."""
    return 128 - returncode if returncode < 0 else returncode


def signal_name(status):
    if status > 128:
        try:
            return signal.Signals(status - 128).name
        except ValueError:
            pass
    return None


def run(argv, input_path=None, timeout=300, env=None):
    """(standard output, status) of a program run with input_path (or
    nothing) as its standard input; standard error is kept apart, as the
    graders keep it. A run past `timeout` seconds is killed (status 137)."""
    stdin = open(input_path, "rb") if input_path else subprocess.DEVNULL
    try:
        done = subprocess.run(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, env=env)
        return done.stdout, status_of(done.returncode)
    except subprocess.TimeoutExpired as expired:
        return expired.stdout or b"", 128 + signal.SIGKILL
    finally:
        if input_path:
            stdin.close()


def build_twin(source, exe, runtime_lib, compiler="clang", opt="-O2", flags=(), link_flags=(), prelude=True):
    """Compiles the SysY program `source` as C and links it with the
    runtime library `runtime_lib` (or a list of libraries, objects and C
    sources, such as RUNTIME_SOURCES) into `exe` (no library: with "-c" in
    `flags`, an object). Returns None, or the compiler's message when it
    fails. `flags` go to the compile (e.g. --target), `link_flags` to the
    link (e.g. the sanitizers of the runtime's build). prelude=False takes
    `source` as it is (an object to link, say)."""
    command = [compiler, opt] + (TWIN_FLAGS if prelude else []) + list(flags) + [str(source)]
    if runtime_lib:
        libraries = runtime_lib if isinstance(runtime_lib, (list, tuple)) else [runtime_lib]
        command += ["-x", "none"] + [str(library) for library in libraries]
    command += ["-o", str(exe)] + list(link_flags)
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return None if done.returncode == 0 else done.stdout.decode(errors="replace")


def c_compiler_for(target):
    """The cross gcc for a target triple (riscv64-linux-gnu-gcc), or None
    where it is not installed."""
    from shutil import which
    return which(target + "-gcc")


def emulator_for(target):
    """[qemu-ARCH, -L, SYSROOT] to run a program of the target, or None."""
    from shutil import which
    arch = {"riscv64-linux-gnu": "riscv64", "arm-linux-gnueabihf": "arm", "aarch64-linux-gnu": "aarch64"}.get(target)
    qemu = arch and which("qemu-" + arch)
    sysroot = Path("/usr") / target
    return [qemu, "-L", str(sysroot)] if qemu and sysroot.is_dir() else None


def sanitized():
    """Whether the tree under test is a sanitizer build (its CMake passes
    SYSY_SANITIZED=1 to the tests)."""
    return os.environ.get("SYSY_SANITIZED") == "1"
