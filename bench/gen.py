#!/usr/bin/env python3
"""Writes valid, realistic SysY programs for the benchmark, each also as an
equivalent C file that clang and gcc accept.

    gen.py program BYTES SEED OUT      writes OUT.sy and OUT.c, about BYTES long
    gen.py set COUNT SEED DIR          writes DIR/NNN.sy and DIR/NNN.c, 2-10 KB each

A program is global scalars and arrays, then functions that each call some of
the ones before them, then main. Bodies mix declarations, assignments, array
accesses, calls, if/else, while with break and continue, and the timing
statements, in the shapes real test programs have.

The C file is the SysY text behind a prelude that declares the runtime library
and defines starttime() and stoptime() as macros. Only what both languages
read alike is generated: no relational or logical operator inside
parentheses, no "%" on floats, constant global initialisers, literal array
sizes, and every function defined before it is called.
"""
import os
import random
import sys

C_PRELUDE = """\
int getint(void); int getch(void); float getfloat(void);
int getarray(int a[]); int getfarray(float a[]);
void putint(int a); void putch(int a); void putfloat(float a);
void putarray(int n, int a[]); void putfarray(int n, float a[]);
void putf(char a[], ...);
void _sysy_starttime(int lineno); void _sysy_stoptime(int lineno);
#define starttime() _sysy_starttime(__LINE__)
#define stoptime() _sysy_stoptime(__LINE__)
#line 1
"""

ROW = 8  # the inner length of every two-dimensional array, so any can be passed


class Scope:
    """The names usable at one point, by kind."""

    def __init__(self, parent=None):
        self.parent = parent
        # "const" names are read like "int" ones but never assigned.
        self.names = {"int": [], "const": [], "float": [], "iarr": [], "farr": [], "imat": []}

    def add(self, kind, name, length=0):
        """Arrays are kept with their (outer) length, scalars alone."""
        self.names[kind].append((name, length) if length else name)

    def keep_last(self, count):
        for kind in self.names:
            del self.names[kind][:-count]

    def all(self, kind):
        scope, found = self, []
        while scope:
            found.extend(scope.names[kind])
            scope = scope.parent
        return found


class Generator:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.functions = []  # (name, return kind, parameter kinds)
        self.counter = 0
        self.out = []
        self.size = 0

    def fresh(self, prefix):
        self.counter += 1
        return "%s%d" % (prefix, self.counter)

    def emit(self, indent, text):
        line = "    " * indent + text + "\n"
        self.out.append(line)
        self.size += len(line)

    # ---- expressions ----

    def int_literal(self):
        r = self.rng.random()
        if r < 0.8:
            return str(self.rng.randint(0, 99))
        if r < 0.9:
            return hex(self.rng.randint(1, 4095))
        return "0%o" % self.rng.randint(1, 511)

    def float_literal(self):
        r = self.rng.random()
        if r < 0.7:
            return "%d.%d" % (self.rng.randint(0, 99), self.rng.randint(0, 99))
        if r < 0.85:
            return "%d.%de-%d" % (self.rng.randint(1, 9), self.rng.randint(0, 9), self.rng.randint(1, 5))
        return ".%d" % self.rng.randint(1, 999)

    def subscript(self, scope, depth, length):
        """An index as programs write them; a constant one stays in bounds,
        since a C compiler warns about any other."""
        r = self.rng.random()
        ints = scope.all("int")
        if r < 0.3 or not ints:
            return "[%d]" % self.rng.randrange(length)
        if r < 0.75 or depth > 1:
            return "[%s]" % self.rng.choice(ints)
        if r < 0.9:
            return "[%s + %d]" % (self.rng.choice(ints), self.rng.randint(1, 3))
        return "[%s + %s]" % (self.rng.choice(ints), self.int_exp(scope, depth + 1))

    def element(self, scope, kind, depth):
        name, length = self.rng.choice(scope.all(kind))
        index = self.subscript(scope, depth, length)
        if kind == "imat":
            index += self.subscript(scope, depth, ROW)
        return name + index

    def int_primary(self, scope, depth):
        r = self.rng.random()
        ints = scope.all("int") + scope.all("const")
        iarrs, imats = scope.all("iarr"), scope.all("imat")
        if depth > 2 or r < 0.25 or not ints:
            return self.int_literal()
        if r < 0.6:
            return self.rng.choice(ints)
        if r < 0.75 and iarrs:
            return self.element(scope, "iarr", depth)
        if r < 0.82 and imats:
            return self.element(scope, "imat", depth)
        if r < 0.92:
            call = self.call(scope, depth, ("int",))
            if call:
                return call
        return "(" + self.int_exp(scope, depth + 1) + ")"

    def float_primary(self, scope, depth):
        r = self.rng.random()
        floats, farrs = scope.all("float"), scope.all("farr")
        if depth > 2 or r < 0.3 or not floats:
            return self.float_literal()
        if r < 0.6:
            return self.rng.choice(floats)
        if r < 0.75 and farrs:
            return self.element(scope, "farr", depth)
        if r < 0.85:
            call = self.call(scope, depth, ("float",))
            if call:
                return call
        if r < 0.93:
            return self.int_primary(scope, depth)
        return "(" + self.float_exp(scope, depth + 1) + ")"

    def unary(self, operand, ops=("-", "-", "+")):
        # "- -x" in C would read "--" as one token; parenthesise instead.
        op = self.rng.choice(ops)
        if operand[0] in "+-":
            operand = "(" + operand + ")"
        return op + operand

    def int_exp(self, scope, depth=0):
        terms = self.rng.randint(1, 3 if depth < 2 else 1)
        parts = []
        for i in range(terms):
            op = self.rng.choice(("+", "-", "*", "+", "-", "/", "%")) if i else ""
            if op in ("/", "%"):
                # A divisor a C compiler can see is zero draws a warning.
                term = self.rng.choice(scope.all("int") or ["7"]) if self.rng.random() < 0.5 else str(self.rng.randint(2, 99))
            else:
                term = self.int_primary(scope, depth)
                if self.rng.random() < 0.08 and not term[0].isdigit():
                    term = self.unary(term)
            if op:
                parts.append(op)
            parts.append(term)
        return " ".join(parts)

    def float_exp(self, scope, depth=0):
        terms = self.rng.randint(1, 3 if depth < 2 else 1)
        parts = []
        for i in range(terms):
            op = self.rng.choice(("+", "-", "*", "+", "/")) if i else ""
            if op == "/":
                term = self.rng.choice(scope.all("float") or ["2.5"]) if self.rng.random() < 0.5 else "1.5"
            else:
                term = self.float_primary(scope, depth)
                if self.rng.random() < 0.05:
                    term = self.unary(term)
            if op:
                parts.append(op)
            parts.append(term)
        return " ".join(parts)

    def cond(self, scope):
        parts = []
        for i in range(self.rng.choice((1, 1, 1, 2, 2, 3))):
            if i:
                parts.append(self.rng.choice(("&&", "||")))
            r = self.rng.random()
            if r < 0.8:
                op = self.rng.choice(("<", "<=", ">", ">=", "==", "!="))
                left, right = self.int_exp(scope, 1), self.int_exp(scope, 1)
                if left.strip("()") == right.strip("()"):  # a self-comparison draws a warning
                    right = self.int_literal()
                parts.append("%s %s %s" % (left, op, right))
            elif r < 0.9:
                parts.append("!" + self.rng.choice(scope.all("int")))
            else:
                parts.append("%s %% %d" % (self.rng.choice(scope.all("int")), self.rng.randint(2, 9)))
        return " ".join(parts)

    def argument(self, scope, kind, depth):
        if kind == "int":
            return self.int_exp(scope, depth + 1)
        if kind == "float":
            return self.float_exp(scope, depth + 1)
        if kind == "iarr" and self.rng.random() < 0.3:
            name, rows = self.rng.choice(scope.all("imat"))
            return name + self.subscript(scope, depth + 1, rows)
        return self.rng.choice(scope.all(kind))[0]

    def call(self, scope, depth, returns):
        """A call of an earlier function returning one of `returns`, or None."""
        recent = self.functions[-40:]
        for _ in range(4):
            if not recent:
                return None
            name, ret, params = self.rng.choice(recent)
            if ret in returns:
                args = ", ".join(self.argument(scope, kind, depth) for kind in params)
                return "%s(%s)" % (name, args)
        return None

    # ---- declarations and statements ----

    def array_init(self, kind, length):
        value = self.int_literal if kind == "int" else self.float_literal
        return "{" + ", ".join(value() for _ in range(self.rng.randint(1, length))) + "}"

    def local_decl(self, indent, scope):
        r = self.rng.random()
        if r < 0.4:
            names = [self.fresh("i") for _ in range(self.rng.randint(1, 3))]
            defs = ["%s = %s" % (n, self.int_exp(scope, 1)) if self.rng.random() < 0.7 else n for n in names]
            self.emit(indent, "int " + ", ".join(defs) + ";")
            for n in names:
                scope.add("int", n)
        elif r < 0.55:
            n = self.fresh("x")
            self.emit(indent, "float %s = %s;" % (n, self.float_exp(scope, 1)))
            scope.add("float", n)
        elif r < 0.7:
            n = self.fresh("c")
            self.emit(indent, "const int %s = %s;" % (n, self.int_literal()))
            scope.add("const", n)
        elif r < 0.85:
            n, length = self.fresh("a"), self.rng.randint(2, 16)
            init = " = " + self.array_init("int", length) if self.rng.random() < 0.5 else ""
            self.emit(indent, "int %s[%d]%s;" % (n, length, init))
            scope.add("iarr", n, length)
        elif r < 0.93:
            n, rows = self.fresh("m"), self.rng.randint(2, 4)
            init = ", ".join(self.array_init("int", ROW) for _ in range(rows))
            self.emit(indent, "int %s[%d][%d] = {%s};" % (n, rows, ROW, init))
            scope.add("imat", n, rows)
        else:
            n, length = self.fresh("f"), self.rng.randint(2, 8)
            self.emit(indent, "float %s[%d] = %s;" % (n, length, self.array_init("float", length)))
            scope.add("farr", n, length)

    def assignment(self, indent, scope):
        r = self.rng.random()
        floats = scope.all("float")
        if r < 0.25:
            target = self.element(scope, "iarr", 1)
        elif r < 0.35:
            target = self.element(scope, "imat", 1)
        elif r < 0.5 and floats:
            self.emit(indent, "%s = %s;" % (self.rng.choice(floats), self.float_exp(scope)))
            return
        else:
            target = self.rng.choice(scope.names["int"] or scope.all("int"))
        self.emit(indent, "%s = %s;" % (target, self.int_exp(scope)))

    def statement(self, indent, scope, depth, in_loop):
        r = self.rng.random()
        if depth < 3 and r < 0.12:
            self.emit(indent, "if (%s) {" % self.cond(scope))
            self.block(indent + 1, Scope(scope), depth + 1, in_loop)
            if self.rng.random() < 0.5:
                self.emit(indent, "} else {")
                self.block(indent + 1, Scope(scope), depth + 1, in_loop)
            self.emit(indent, "}")
        elif depth < 3 and r < 0.2:
            counter = self.rng.choice(scope.names["int"] or scope.all("int"))
            self.emit(indent, "while (%s < %s) {" % (counter, self.int_literal()))
            self.block(indent + 1, Scope(scope), depth + 1, True)
            self.emit(indent + 1, "%s = %s + 1;" % (counter, counter))
            self.emit(indent, "}")
        elif in_loop and r < 0.24:
            self.emit(indent, "if (%s) %s;" % (self.cond(scope), self.rng.choice(("break", "continue"))))
        elif r < 0.34:
            call = self.call(scope, 0, ("void", "int", "float"))
            if call:
                self.emit(indent, call + ";")
            else:
                self.emit(indent, "putint(%s);" % self.int_exp(scope))
        elif r < 0.37:
            self.emit(indent, self.rng.choice(("putint(%s);", "putch(%s);")) % self.int_exp(scope))
        elif r < 0.38:
            self.emit(indent, 'putf("value %%d\\n", %s);' % self.int_exp(scope))
        elif r < 0.40:
            self.emit(indent, "// " + self.rng.choice(("update", "next round", "keep the sum", "bounds")))
        else:
            self.assignment(indent, scope)

    def block(self, indent, scope, depth, in_loop):
        for _ in range(self.rng.randint(0, 2)):
            self.local_decl(indent, scope)
        for _ in range(self.rng.randint(1, 5 if depth < 2 else 3)):
            self.statement(indent, scope, depth, in_loop)

    def globals(self, scope):
        for _ in range(self.rng.randint(2, 4)):
            n = self.fresh("g")
            self.emit(0, "int %s = %s;" % (n, self.int_literal()))
            scope.add("int", n)
        n = self.fresh("gf")
        self.emit(0, "float %s = %s;" % (n, self.float_literal()))
        scope.add("float", n)
        n, length = self.fresh("ga"), self.rng.randint(16, 256)
        self.emit(0, "int %s[%d] = %s;" % (n, length, self.array_init("int", 8)))
        scope.add("iarr", n, length)
        n, rows = self.fresh("gm"), self.rng.randint(4, 32)
        self.emit(0, "int %s[%d][%d];" % (n, rows, ROW))
        scope.add("imat", n, rows)
        n, length = self.fresh("gv"), self.rng.randint(8, 64)
        self.emit(0, "float %s[%d];" % (n, length))
        scope.add("farr", n, length)
        n = self.fresh("k")
        self.emit(0, "const int %s = %s, %s = %s;" % (n, self.int_literal(), n + "b", self.int_literal()))
        scope.add("const", n)
        # Functions use the globals declared near them; this also keeps the
        # generator linear in the size of the program.
        scope.keep_last(16)

    SIGNATURES = (
        ("int", ("int", "int")),
        ("int", ("iarr", "int")),
        ("float", ("float", "int")),
        ("float", ("farr", "int")),
        ("void", ("imat", "int")),
        ("void", ("iarr", "iarr", "int")),
        ("int", ("int",)),
        ("int", ()),
    )
    PARAMETER_TEXT = {"int": "int %s", "float": "float %s", "iarr": "int %s[]", "farr": "float %s[]",
                      "imat": "int %s[][%d]" % ("%s", ROW)}

    def function(self, top):
        ret, params = self.rng.choice(self.SIGNATURES)
        name = self.fresh("fn")
        scope = Scope(top)
        text = []
        for kind in params:
            p = self.fresh("p")
            text.append(self.PARAMETER_TEXT[kind] % p)
            # A parameter's length is unknown to the compiler: any small index is fine.
            scope.add(kind, p, 2 if kind in ("iarr", "farr", "imat") else 0)
        self.emit(0, "%s %s(%s) {" % (ret, name, ", ".join(text)))
        counter = self.fresh("i")
        self.emit(1, "int %s = 0;" % counter)
        scope.add("int", counter)
        self.block(1, scope, 0, False)
        if ret == "int":
            self.emit(1, "return %s;" % self.int_exp(scope))
        elif ret == "float":
            self.emit(1, "return %s;" % self.float_exp(scope))
        self.emit(0, "}")
        self.functions.append((name, ret, params))

    def main(self, top):
        scope = Scope(top)
        self.emit(0, "int main() {")
        counter = self.fresh("i")
        self.emit(1, "int %s = getint();" % counter)
        scope.add("int", counter)
        self.emit(1, "starttime();")
        self.block(1, scope, 0, False)
        self.emit(1, "stoptime();")
        self.emit(1, "return 0;")
        self.emit(0, "}")

    def program(self, target):
        top = Scope()
        self.globals(top)
        while self.size < target:
            if self.rng.random() < 0.03:
                self.globals(top)
            self.function(top)
        self.main(top)
        return "".join(self.out)


def write(base, text):
    with open(base + ".sy", "w") as f:
        f.write(text)
    with open(base + ".c", "w") as f:
        f.write(C_PRELUDE + text)


def write_set(count, seed, directory):
    os.makedirs(directory, exist_ok=True)
    sizes = random.Random(seed)
    for i in range(count):
        # A program ends after the first function past its target, so aim
        # well under the 10 KB bound.
        write(os.path.join(directory, "%03d" % i), Generator(seed + i).program(sizes.randint(1800, 6000)))


def main(argv):
    if len(argv) == 5 and argv[1] == "program":
        size, seed, base = int(argv[2]), int(argv[3]), argv[4]
        write(base, Generator(seed).program(size))
    elif len(argv) == 5 and argv[1] == "set":
        write_set(int(argv[2]), int(argv[3]), argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
