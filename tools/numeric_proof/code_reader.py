"""The fast paths' code as the proofs read it: constants, tables and the
statements of a function, and the statements written in Gappa's language,
one rounding per operation, in the order C++ evaluates them."""
import re
from fractions import Fraction
import math

RND = "rnd"
# Every exact constant is given to Gappa as an interval around its
# 120-digit value (within 10^-118 of the truth), this wide.
SCALE_BITS = 300
WIDTH = Fraction(1, 10**110)


class ProofError(Exception):
    pass


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def double_constants(text):
    """NAME -> value of every `constexpr double NAME = LITERAL;`."""
    found = {}
    for name, value in re.findall(
            r"constexpr\s+double\s+(\w+)\s*=\s*(-?0x[0-9a-fA-F.]+p[-+]?\d+|-?\d+\.\d*)\s*;", text):
        found[name] = float.fromhex(value) if "x" in value else float(value)
    return found


def int_constant(text, name):
    match = re.search(r"constexpr\s+int\s+%s\s*=\s*(\d+)\s*;" % name, text)
    if match is None:
        raise ProofError("no constant %s" % name)
    return int(match.group(1))


def _values(text):
    return [float.fromhex(v.strip()) for v in text.split(",") if v.strip()]


def table_entries(text, struct_name, table_name, steps):
    """The fields of struct_name and table_name's entries as dicts.  The table
    is either an array of structs of doubles (`Entry table[N] = {{...}, ...}`)
    or one struct of arrays (`Table table = {{N values}, ...}`)."""
    struct = re.search(r"struct\s+%s\s*\{(.*?)\};" % struct_name, text, re.S)
    if struct is None:
        raise ProofError("no struct %s" % struct_name)
    arrays = re.findall(r"double\s+(\w+)\s*\[\s*\w+\s*\]\s*;", struct.group(1))
    fields = arrays or re.findall(r"double\s+(\w+)\s*;", struct.group(1))
    body = re.search(r"\b%s\s*(\[\s*\w+\s*\])?\s*=\s*\{(.*?)\};" % table_name, text, re.S)
    if body is None:
        raise ProofError("no table %s" % table_name)
    groups = [_values(group) for group in re.findall(r"\{([^{}]*)\}", body.group(2))]
    if arrays:
        if len(groups) != len(fields) or any(len(g) != steps for g in groups):
            raise ProofError("%s is not %d fields of %d entries" % (table_name, len(fields), steps))
        return fields, [{f: groups[i][j] for i, f in enumerate(fields)} for j in range(steps)]
    if len(groups) != steps or any(len(g) != len(fields) for g in groups):
        raise ProofError("%s is not %d entries of %d fields" % (table_name, steps, len(fields)))
    return fields, [dict(zip(fields, g)) for g in groups]


def function_body(text, name):
    start = re.search(r"\b%s\s*\(" % name, text)
    if start is None:
        raise ProofError("no function %s" % name)
    open_brace = text.index("{", text.index(")", start.end()))
    depth = 0
    for i in range(open_brace, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[open_brace + 1:i]
    raise ProofError("unbalanced %s" % name)


# A statement of the floating-point computation: `const Real NAME = EXPR;`
# (Real possibly spelled `typename Lanes<N>::Real`).  Every such statement
# is taken; one the parser cannot read stops the proof.  Namespaces and a
# returned struct's member access (`sum.hi`) are dropped from names.
STATEMENT = re.compile(r"const\s+(?:typename\s+)?(?:[\w:<>]+::)?Real\s+(\w+)\s*=\s*(.*?);", re.S)
FIELD = re.compile(r"^table\.field\(\s*&\s*\w+::(\w+)\s*\)$")


def statements(body):
    found = []
    for name, expr in STATEMENT.findall(body):
        expr = " ".join(expr.split())
        if not FIELD.match(expr):
            expr = re.sub(r"\b\w+::", "", expr)
            expr = re.sub(r"\b\w+\.(?=\w)", "", expr)
        found.append((name, expr))
    return found


def tokens(expr):
    out = []
    for token in re.findall(r"\s*([A-Za-z_]\w*|[-+*()]|\S)", expr):
        if not re.fullmatch(r"[A-Za-z_]\w*|[-+*()]", token):
            raise ProofError("cannot read %r in %r" % (token, expr))
        out.append(token)
    return out


class Parser:
    """+ - * and parentheses with C++'s precedence and left associativity;
    each operation becomes one rounding, as IEEE double arithmetic without
    contraction does it."""

    def __init__(self, expr):
        self.expr = expr
        self.items = tokens(expr)
        self.at = 0

    def peek(self):
        return self.items[self.at] if self.at < len(self.items) else None

    def take(self):
        token = self.peek()
        self.at += 1
        return token

    def parse(self):
        tree = self.sum()
        if self.peek() is not None:
            raise ProofError("cannot read %r" % self.expr)
        return tree

    def sum(self):
        left = self.product()
        while self.peek() in ("+", "-"):
            op = self.take()
            left = (op, left, self.product())
        return left

    def product(self):
        left = self.primary()
        while self.peek() == "*":
            self.take()
            left = ("*", left, self.primary())
        return left

    def primary(self):
        token = self.take()
        if token == "(":
            tree = self.sum()
            if self.take() != ")":
                raise ProofError("unbalanced %r" % self.expr)
            return tree
        if token is None or not re.fullmatch(r"[A-Za-z_]\w*", token):
            raise ProofError("cannot read %r" % self.expr)
        return token


def names_in(tree):
    if isinstance(tree, str):
        return {tree}
    return names_in(tree[1]) | names_in(tree[2])


def gappa(tree, rounded=True):
    """The Gappa expression: every operation rounded, or with rounded=False
    the outermost one exact."""
    if isinstance(tree, str):
        return tree
    right = gappa(tree[2])
    if not isinstance(tree[2], str) and not right.startswith(RND):
        right = "(%s)" % right
    text = "%s %s %s" % (gappa(tree[1]), tree[0], right)
    return "%s(%s)" % (RND, text) if rounded else text


def dyadic(q, up):
    n = q * (1 << SCALE_BITS)
    n = math.ceil(n) if up else math.floor(n)
    return "%db-%d" % (n, SCALE_BITS)


def interval(q, width=WIDTH):
    return "[%s, %s]" % (dyadic(q - width, False), dyadic(q + width, True))


def literal(x):
    """A double as Gappa reads it exactly."""
    if x == 0:
        return "0"
    return "(%s)" % x.hex() if x < 0 else x.hex()


def half_ulp(x):
    """Half an ulp of the double x: the most by which x = RN(v) misses v."""
    if x == 0:
        return Fraction(1, 1 << 1075)
    _, exponent = math.frexp(abs(x))
    return Fraction(2) ** (max(exponent, -1021) - 54)


def table_error(value_name, pair, low):
    """A hypothesis line: `value - (high + low)` within half an ulp of the
    low part, as low = RN(value - high) puts it."""
    e = half_ulp(low)
    return "  /\\ %s - (%s) in [%s, %s]" % (value_name, pair, dyadic(-e, False), dyadic(e, True))


def number(text):
    """A Gappa number as printed (`123b-45`, `-7`, `1.5e-3`) as a Fraction."""
    match = re.fullmatch(r"(-?\d+)b(-?\d+)", text)
    if match:
        return Fraction(int(match.group(1))) * Fraction(2) ** int(match.group(2))
    return Fraction(text)


class Program:
    """A fast path's statements as Gappa definitions, with its constants and
    table entries."""

    def __init__(self, root, variant):
        sources = [strip_comments((root / f).read_text()) for f in variant.constant_files]
        self.constants = {}
        for text in sources:
            self.constants.update(double_constants(text))
        tables = strip_comments((root / variant.tables).read_text())
        self.steps = int_constant(tables, variant.steps_constant)
        self.fields, self.entries = table_entries(tables, variant.struct, variant.table,
                                                  self.steps)
        source = strip_comments((root / variant.source).read_text())
        self.trees = {}
        self.order = []
        self.table_fields = {}
        for function in variant.functions:
            for name, expr in statements(function_body(source, function)):
                table_field = FIELD.match(expr)
                if table_field:
                    if table_field.group(1) not in self.fields:
                        raise ProofError("%s loads no field %s" % (name, table_field.group(1)))
                    self.table_fields[name] = table_field.group(1)
                    continue
                if name in self.trees:
                    raise ProofError("%s is defined twice" % name)
                self.trees[name] = Parser(expr).parse()
                self.order.append(name)

    def constant_lines(self, used):
        return ["%s = %s;" % (name, literal(self.constants[name]))
                for name in sorted(used) if name in self.constants]

    def field_lines(self, j):
        entry = self.entries[j]
        return ["%s = %s;" % (name, literal(entry[field]))
                for name, field in sorted(self.table_fields.items())]

    def definitions(self, names, inputs):
        """Gappa definitions of `names` in the code's order, and of the
        constants they use; every name they use must be one of them, an
        input, a constant or a table field."""
        lines = []
        known = set(inputs) | set(self.constants) | set(self.table_fields)
        used = set()
        for name in self.order:
            if name not in names:
                continue
            tree = self.trees[name]
            unknown = names_in(tree) - known
            if unknown:
                raise ProofError("%s uses %s, which the proof does not model" %
                                 (name, ", ".join(sorted(unknown))))
            used |= names_in(tree)
            lines.append("%s = %s;" % (name, gappa(tree)))
            known.add(name)
        missing = set(names) - known
        if missing:
            raise ProofError("the fast path has no %s" % ", ".join(sorted(missing)))
        return self.constant_lines(used), lines

    def after(self, names):
        """Every statement of the code but `names` and the table loads."""
        return [name for name in self.order if name not in names]

    def exact(self, name):
        """The statement's expression with its last rounding left out."""
        return gappa(self.trees[name], rounded=False)
