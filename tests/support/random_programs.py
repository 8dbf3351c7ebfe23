#!/usr/bin/env python3
"""Seeded random SysY programs that print what they compute, each with its
C twin and its standard input: the same program as C (behind the prelude of
program_runs.py, with -fwrapv) has the same meaning, so a compiler of SysY
and clang must give the same output and status.

    random_programs.py SEED DIR       writes DIR/rand_SEED.sy, .c and .in

    import random_programs
    program = random_programs.generate(seed)  # .sysy, .c, .input (str)

Nothing in a program is undefined: every subscript is reduced into its
array, every divisor is kept away from zero (and from -1), floats stay
within 1e9 where they are stored (so no float overflows, and no conversion
to int is out of range), loops count to a small bound, recursion has a
depth, and calls with side effects never stand beside another operand
whose order against them C leaves open. Integer arithmetic wraps, which
is SysY's and -fwrapv's meaning. A float literal is written 1.5 in SysY
and 1.5f in C (SysY has no double); a constant's name in an array's size
is its value in C, where a const int is no constant expression.
"""
import math
import random
import re
import sys
from pathlib import Path

LEN = 8    # every one-dimensional array, and the rows of every matrix
ROWS = 4   # the rows of every matrix
FLOAT_BOUND = 1e9  # what any float variable holds at most, in magnitude (an int can hold it)
EXPR_BOUND = 1e30  # what any float expression reaches at most (a float can)
COST_LIMIT = 20000  # the statements a function may run, roughly


class Scope:
    def __init__(self, parent=None):
        self.parent = parent
        self.names = []  # (name, kind, info)

    def all(self, *kinds):
        scope, found, seen = self, [], set()
        while scope:
            for name, kind, info in reversed(scope.names):
                if name not in seen:
                    seen.add(name)
                    if kind in kinds:
                        found.append((name, info))
            scope = scope.parent
        return found


class Function:
    def __init__(self, name, result, params, pure, cost):
        self.name, self.result, self.params, self.pure, self.cost = name, result, params, pure, cost


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.counter = 0
        self.functions = []
        self.out = []
        self.inputs = []
        self.globals = Scope()
        self.in_pure = False

    # ---- helpers ----
    def pick(self, n):
        return self.rng.randrange(n)

    def chance(self, p):
        return self.rng.random() < p

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def line(self, indent, text):
        self.out.append("    " * indent + text)

    def int_literal(self):
        r = self.pick(10)
        if r < 5:
            return str(self.pick(10))
        if r < 7:
            return str(self.pick(1000))
        if r == 7:
            return hex(self.pick(1 << 16))
        if r == 8:
            return "0%o" % self.pick(512) if self.chance(0.5) else "2147483647"
        return str(self.pick(100000))

    def float_literal(self):
        value = self.rng.choice(["0.5", "1.5", "2.25", "0.125", "3.0", "10.75", "1e2", "2.5e-1", "0.0", "7.0"])
        return "@F" + value + "@", float(value)

    # ---- expressions ----
    def index(self, scope, length, depth):
        """A subscript in [0, length): (e % L + L) % L."""
        if self.chance(0.3):
            return str(self.pick(length))
        e = self.int_expr(scope, depth + 1)
        return "((%s) %% %d + %d) %% %d" % (e, length, length, length)

    def int_leaf(self, scope, depth):
        ints = scope.all("int", "const", "counter")
        r = self.pick(10)
        if r < 4 and ints:
            return self.rng.choice(ints)[0]
        if r < 6:
            arrays = scope.all("iarr", "imat", "carr")
            if arrays:
                name, info = self.rng.choice(arrays)
                if info[0] == "carr":  # a const array, read at a constant subscript
                    return "%s[%d]" % (name, self.pick(info[1]))
                if info[0] == "imat":
                    return "%s[%s][%s]" % (name, self.index(scope, ROWS, depth), self.index(scope, LEN, depth))
                return "%s[%s]" % (name, self.index(scope, LEN, depth))
        return self.int_literal()

    def call(self, scope, depth, result, pure_only):
        pure_only = pure_only or self.in_pure
        candidates = [f for f in self.functions if f.result == result and (f.pure or not pure_only)
                      and f.cost * self.multiplier <= COST_LIMIT]
        if not candidates or depth > 2:
            return None
        f = self.rng.choice(candidates)
        self.cost += f.cost * self.multiplier
        args = []
        for kind in f.params:
            if kind == "int":
                args.append(self.int_expr(scope, depth + 1))
            elif kind == "float":
                args.append(self.bounded_float(scope, depth + 1))
            elif kind == "iarr":
                rows = scope.all("iarr", "imat")
                name, info = self.rng.choice(rows)
                args.append(name if info[0] == "iarr" else "%s[%d]" % (name, self.pick(ROWS)))
            elif kind == "imat":
                args.append(self.rng.choice(scope.all("imat"))[0])
            elif kind == "farr":
                args.append(self.rng.choice(scope.all("farr"))[0])
        return "%s(%s)" % (f.name, ", ".join(args))

    def int_expr(self, scope, depth=0):
        if depth > 3 or self.chance(0.25 + 0.15 * depth):
            return self.int_leaf(scope, depth)
        r = self.pick(12)
        a = self.int_expr(scope, depth + 1)
        if r < 5:
            b = self.int_expr(scope, depth + 1)
            return "(%s %s %s)" % (a, self.rng.choice("+-*"), b) if self.chance(0.5) else \
                "%s %s %s" % (a, self.rng.choice("+-"), b)
        if r < 7:
            divisor = "((%s) %% 7 %s 8)" % (self.int_expr(scope, depth + 1), self.rng.choice("+-"))
            return "(%s %s %s)" % (a, self.rng.choice("/%"), divisor)
        if r == 7:
            return "-%s" % a if not a.startswith("-") else "(%s)" % a
        if r == 8:
            return "!%s" % a if not a.startswith("!") else a
        if r < 11:
            call = self.call(scope, depth, "int", pure_only=True)
            if call:
                return call
        return a

    def float_expr(self, scope, depth=0):
        """(text, bound on its magnitude)."""
        if depth > 3 or self.chance(0.3 + 0.15 * depth):
            r = self.pick(10)
            floats = scope.all("float")
            if r < 4 and floats:
                return self.rng.choice(floats)[0], FLOAT_BOUND
            if r < 6:
                arrays = scope.all("farr")
                if arrays:
                    return "%s[%s]" % (self.rng.choice(arrays)[0], self.index(scope, LEN, depth)), FLOAT_BOUND
            if r < 8:
                return "((%s) %% 1000)" % self.int_expr(scope, depth + 1), 1000.0
            return self.float_literal()
        a, ba = self.float_expr(scope, depth + 1)
        r = self.pick(10)
        if r < 4:
            b, bb = self.float_expr(scope, depth + 1)
            if ba + bb <= EXPR_BOUND:
                return "(%s %s %s)" % (a, self.rng.choice("+-"), b), ba + bb
        elif r < 6:
            b, bb = self.float_expr(scope, depth + 1)
            if ba * bb <= EXPR_BOUND:
                return "(%s * %s)" % (a, b), ba * bb
        elif r < 8:
            d, bd = self.float_expr(scope, depth + 2)
            if bd * bd <= EXPR_BOUND:
                return "(%s / (@F1.5@ + %s * %s))" % (a, d, d), ba / 1.5
        elif r == 8:
            return "(-%s)" % a, ba
        else:
            call = self.call(scope, depth, "float", pure_only=True)
            if call:
                return call, FLOAT_BOUND
        return a, ba

    def bounded_float(self, scope, depth=0):
        """A float expression within FLOAT_BOUND, to be stored: the first of
        a few tries that is, or the last scaled down by a power of ten."""
        for _ in range(3):
            e, bound = self.float_expr(scope, depth)
            if bound <= FLOAT_BOUND:
                return e
        exponent = math.ceil(math.log10(bound / FLOAT_BOUND))
        return "%s / @F1e%d@" % (e, exponent)

    def cond(self, scope, depth=0):
        if depth < 2 and self.chance(0.35):
            return "%s %s %s" % (self.cond(scope, depth + 1), self.rng.choice(["&&", "||"]), self.cond(scope, depth + 1))
        if self.chance(0.15):
            return "!%s" % self.int_leaf(scope, 3)
        op = self.rng.choice(["<", ">", "<=", ">=", "==", "!="])
        if self.chance(0.2):
            a, _ = self.float_expr(scope, 2)
        elif self.chance(0.15):
            # A call with side effects, compared with a literal only: its
            # effects are sequenced by && and || alone.
            a = self.call(scope, 2, "int", pure_only=False) or self.int_expr(scope, 1)
            return "%s %s %s" % (a, op, self.int_literal())
        else:
            a = self.int_expr(scope, 1)
        return "%s %s %s" % (a, op, self.int_expr(scope, 2))

    # ---- declarations ----
    def array_init(self, rows):
        def row():
            values = [self.int_literal() for _ in range(self.pick(LEN + 1))]
            return "{" + ", ".join(values) + "}"
        if rows == 0:
            return row()
        return "{" + ", ".join(row() for _ in range(self.pick(rows + 1))) + "}"

    def declare(self, scope, indent, is_global=False):
        r = self.pick(10)
        if r < 4:
            name = self.fresh("i")
            value = self.int_literal() if is_global else self.int_expr(scope)
            self.line(indent, "int %s = %s;" % (name, value))
            scope.names.append((name, "int", None))
        elif r < 6:
            name = self.fresh("f")
            value = self.float_literal()[0] if is_global else self.bounded_float(scope)
            self.line(indent, "float %s = %s;" % (name, value))
            scope.names.append((name, "float", None))
        elif r == 6:
            name = self.fresh("K")
            self.line(indent, "const int %s = %s;" % (name, self.int_literal()))
            scope.names.append((name, "const", None))
        elif r == 7:
            name = self.fresh("a")
            size = self.fresh("N")
            self.line(indent, "const int %s = %d;" % (size, LEN))
            self.line(indent, "int %s[@D%s=%d@] = %s;" % (name, size, LEN, self.array_init(0)))
            scope.names.append((name, "iarr", ("iarr", LEN)))
        elif r == 8:
            name = self.fresh("m")
            self.line(indent, "int %s[%d][%d] = %s;" % (name, ROWS, LEN, self.array_init(ROWS)))
            scope.names.append((name, "imat", ("imat", ROWS)))
        else:
            name = self.fresh("g")
            values = [self.float_literal()[0] for _ in range(self.pick(LEN + 1))]
            self.line(indent, "float %s[%d] = {%s};" % (name, LEN, ", ".join(values)))
            scope.names.append((name, "farr", ("farr", LEN)))
        if r in (6, 7) and self.chance(0.3):
            name = self.fresh("c")
            count = 1 + self.pick(5)
            values = ", ".join(self.int_literal() for _ in range(count))
            self.line(indent, "const int %s[%d] = {%s};" % (name, count, values))
            scope.names.append((name, "carr", ("carr", count)))

    # ---- statements ----
    def assign(self, scope, indent, pure):
        targets = [(n, "int") for n, _ in scope.all("int")] + [(n, "float") for n, _ in scope.all("float")]
        arrays = scope.all("iarr", "imat", "farr")
        if pure:  # a pure function writes its own locals only
            local = {n for n, _, _ in self.locals}
            targets = [t for t in targets if t[0] in local]
            arrays = [a for a in arrays if a[0] in local]
        if arrays and self.chance(0.4):
            name, info = self.rng.choice(arrays)
            if info[0] == "imat":
                target = "%s[%s][%s]" % (name, self.index(scope, ROWS, 1), self.index(scope, LEN, 1))
            else:
                target = "%s[%s]" % (name, self.index(scope, LEN, 1))
            value = self.bounded_float(scope) if info[0] == "farr" else self.int_expr(scope)
            self.line(indent, "%s = %s;" % (target, value))
            return
        if not targets:
            return
        name, kind = self.rng.choice(targets)
        if kind == "float":
            value = self.bounded_float(scope)
        elif self.chance(0.15):
            value = self.bounded_float(scope)  # converted toward zero
        elif not pure and self.chance(0.2):
            value = self.call(scope, 0, "int", pure_only=False) or self.int_expr(scope)
        else:
            value = self.int_expr(scope)
        self.line(indent, "%s = %s;" % (name, value))

    def output(self, scope, indent):
        r = self.pick(6)
        if r == 0:
            self.line(indent, "putint(%s);" % self.int_expr(scope))
            self.line(indent, "putch(%d);" % self.rng.choice([10, 32, 44]))
        elif r == 1:
            self.line(indent, "putfloat(%s);" % self.bounded_float(scope))
            self.line(indent, "putch(10);")
        elif r == 2:
            arrays = scope.all("iarr", "imat")
            if arrays:
                name, info = self.rng.choice(arrays)
                row = name if info[0] == "iarr" else "%s[%d]" % (name, self.pick(ROWS))
                self.line(indent, "putarray(%d, %s);" % (1 + self.pick(LEN), row))
        elif r == 3:
            arrays = scope.all("farr")
            if arrays:
                self.line(indent, "putfarray(%d, %s);" % (1 + self.pick(LEN), self.rng.choice(arrays)[0]))
        else:
            conversions = [("%d", "int"), ("%x", "int"), ("%c", "char"), ("%a", "float"), ("%.3f", "float"),
                           ("%5d", "int"), ("%e", "float")]
            chosen = [self.rng.choice(conversions) for _ in range(1 + self.pick(3))]
            args = []
            for _, kind in chosen:
                if kind == "int":
                    args.append(self.int_expr(scope, 1))
                elif kind == "char":
                    args.append(str(65 + self.pick(26)))
                else:  # a float, made a double as C passes it (never an int)
                    args.append("@F0.0@ + %s" % self.bounded_float(scope, 1))
            text = " ".join(c for c, _ in chosen)
            self.line(indent, 'putf("%s %s\\n", %s);' % (self.fresh("p"), text, ", ".join(args)))

    def block(self, scope, indent, count, pure, in_loop, depth):
        for _ in range(count):
            self.statement(scope, indent, pure, in_loop, depth)

    def statement(self, scope, indent, pure, in_loop, depth):
        self.cost += self.multiplier
        r = self.pick(16)
        if r < 3:
            self.declare(scope, indent)
            self.locals.extend(scope.names[-1:])
        elif r < 7:
            self.assign(scope, indent, pure)
        elif r < 9 and not pure:
            self.output(scope, indent)
        elif r < 11 and depth < 3:
            self.line(indent, "if (%s) {" % self.cond(scope))
            self.block(Scope(scope), indent + 1, 1 + self.pick(3), pure, in_loop, depth + 1)
            if self.chance(0.5):
                self.line(indent, "} else {")
                self.block(Scope(scope), indent + 1, 1 + self.pick(3), pure, in_loop, depth + 1)
            self.line(indent, "}")
        elif r < 13 and depth < 3 and self.multiplier * 6 * 4 <= COST_LIMIT:
            counter = self.fresh("k")
            trips = 1 + self.pick(6)
            self.line(indent, "int %s = 0;" % counter)
            self.line(indent, "while (%s < %d) {" % (counter, trips))
            inner = Scope(scope)
            # The count goes first, so that a continue cannot skip it.
            self.line(indent + 1, "%s = %s + 1;" % (counter, counter))
            inner.names.append((counter, "counter", None))
            self.multiplier *= trips
            self.block(inner, indent + 1, 1 + self.pick(4), pure, True, depth + 1)
            self.multiplier //= trips
            self.line(indent, "}")
        elif r == 13 and in_loop:
            self.line(indent, "if (%s) %s;" % (self.cond(scope), self.rng.choice(["break", "continue"])))
        elif r == 14 and not pure:
            call = self.call(scope, 0, self.rng.choice(["void", "int", "float"]), pure_only=False)
            if call:
                self.line(indent, call + ";")
        elif r == 15 and depth < 3:
            self.line(indent, "{")
            self.block(Scope(scope), indent + 1, 1 + self.pick(3), pure, in_loop, depth + 1)
            self.line(indent, "}")
        else:
            self.assign(scope, indent, pure)

    # ---- functions and the program ----
    def function(self):
        name = self.fresh("fn")
        result = self.rng.choice(["int", "int", "float", "void"])
        pure = result != "void" and self.chance(0.5)
        params = [self.rng.choice(["int", "int", "float", "iarr", "imat", "farr"]) for _ in range(self.pick(4))]
        scope = Scope(self.globals)
        texts = []
        for kind in params:
            pname = self.fresh("q")
            scope.names.append((pname, kind, (kind, ROWS if kind == "imat" else LEN)))
            texts.append({"int": "int %s", "float": "float %s", "iarr": "int %s[]", "farr": "float %s[]",
                          "imat": "int %s[][" + str(LEN) + "]"}[kind] % pname)
        # Arrays a pure function is given are read, never written: it owns its scalars only.
        self.locals = [n for n in scope.names if n[1] in ("int", "float")]
        self.cost, self.multiplier, self.in_pure = 1, 1, pure
        self.line(0, "%s %s(%s) {" % (result, name, ", ".join(texts)))
        self.block(scope, 1, 2 + self.pick(5), pure, False, 0)
        if result == "int":
            self.line(1, "return %s;" % self.int_expr(scope))
        elif result == "float":
            self.line(1, "return %s;" % self.bounded_float(scope))
        self.line(0, "}")
        self.functions.append(Function(name, result, params, pure, self.cost))

    def recursive(self):
        """A function that calls itself, to a depth its argument bounds."""
        name = self.fresh("rec")
        self.line(0, "int %s(int n, int acc) {" % name)
        self.line(1, "if (n <= 0) return acc;")
        self.line(1, "return %s(n - 1, acc * %d + n %% %d);" % (name, 2 + self.pick(5), 3 + self.pick(9)))
        self.line(0, "}")
        # Its depth is the first argument reduced to [0, 16).
        self.rec = name

    def program(self):
        for _ in range(3 + self.pick(4)):
            self.declare(self.globals, 0, is_global=True)
        # Every array parameter needs an argument: one of each kind exists.
        self.line(0, "int garr[%d] = %s;" % (LEN, self.array_init(0)))
        self.globals.names.append(("garr", "iarr", ("iarr", LEN)))
        self.line(0, "int gmat[%d][%d] = %s;" % (ROWS, LEN, self.array_init(ROWS)))
        self.globals.names.append(("gmat", "imat", ("imat", ROWS)))
        self.line(0, "float gfl[%d];" % LEN)
        self.globals.names.append(("gfl", "farr", ("farr", LEN)))
        self.recursive()
        for _ in range(2 + self.pick(5)):
            self.function()
        scope = Scope(self.globals)
        self.locals = []
        self.cost, self.multiplier, self.in_pure = 1, 1, False
        self.line(0, "int main() {")
        # Input: a number, an array as getarray reads it, a byte, a float and
        # an array of floats (small, as every stored float is).
        count = 1 + self.pick(LEN)
        values = [str(self.rng.randrange(-10**6, 10**6)) for _ in range(count)]
        decimals = ["1.5", "-0.25", "100.125", "3", "0.1", "-7.75", "2e3", "0x1.8p1"]
        fcount = 1 + self.pick(LEN)
        # The byte follows the last number at once: getint leaves it unread.
        self.inputs.append(" %d\n%d %s%s %s\n%d %s\n" % (
            self.pick(100), count, " ".join(values), chr(97 + self.pick(26)), self.rng.choice(decimals),
            fcount, " ".join(self.rng.choice(decimals) for _ in range(fcount))))
        self.line(1, "int n = getint();")
        self.line(1, "int inbuf[%d];" % LEN)
        self.line(1, "int got = getarray(inbuf);")
        self.line(1, "int byte = getch();")
        self.line(1, "putint(n); putch(32); putint(got); putch(32); putint(byte); putch(10);")
        self.line(1, "putarray(got, inbuf);")
        self.line(1, "float fin = getfloat();")
        self.line(1, "float finbuf[%d];" % LEN)
        self.line(1, "int fgot = getfarray(finbuf);")
        self.line(1, "putfloat(fin); putch(10); putfarray(fgot, finbuf);")
        scope.names += [("n", "int", None), ("got", "int", None), ("byte", "int", None), ("fin", "float", None)]
        self.line(1, "putint(%s(((n %% 16) + 16) %% 16, %s));" % (self.rec, self.int_expr(scope)))
        self.line(1, "putch(10);")
        self.block(scope, 1, 6 + self.pick(8), False, False, 0)
        for name, _ in self.globals.all("int")[:4]:
            self.line(1, "putint(%s); putch(32);" % name)
        self.line(1, "putarray(%d, garr);" % LEN)
        self.line(1, "putfarray(%d, gfl);" % LEN)
        self.line(1, "return %s;" % self.int_expr(scope))
        self.line(0, "}")


class Program:
    def __init__(self, seed, sysy, c, input_text):
        self.seed, self.sysy, self.c, self.input = seed, sysy, c, input_text


def generate(seed):
    g = Generator(seed)
    g.program()
    text = "\n".join(g.out) + "\n"
    sysy = re.sub(r"@F([^@]*)@", r"\1", re.sub(r"@D([^=@]*)=[^@]*@", r"\1", text))
    c = re.sub(r"@F([^@]*)@", r"\1f", re.sub(r"@D[^=@]*=([^@]*)@", r"\1", text))
    return Program(seed, sysy, c, "".join(g.inputs))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: random_programs.py SEED DIR")
    seed, out = int(sys.argv[1]), Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    p = generate(seed)
    stem = out / ("rand_%d" % seed)
    stem.with_suffix(".sy").write_text(p.sysy)
    stem.with_suffix(".c").write_text(p.c)
    stem.with_suffix(".in").write_text(p.input)


if __name__ == "__main__":
    main()
