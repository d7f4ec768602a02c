"""Inputs for the fuzzing campaign: generated JSON (valid and almost valid),
values a line as "Lines" reads them, mutated real documents, and deep
nesting around the depth bound."""

import os
import random
import struct

DEPTH_BOUND = 10000

# Bytes that steer the tokenizer and the converter: quotes and backslashes
# open and escape strings, colons and commas shape members, brackets nest,
# NUL ends the text early, and bytes from 0x80 on are invalid unquoted.
SPECIAL = [b'"', b'\\', b':', b',', b'[', b']', b'{', b'}', b'\0',
           b'\x80', b'\xc3', b'\xa9', b'\xff', b'\xfe', b'\x7f']
ESCAPES = [b'\\"', b'\\\\', b'\\/', b'\\b', b'\\f', b'\\n', b'\\r', b'\\t',
           b'\\u00e9', b'\\u0000', b'\\ud83d\\ude00', b'\\x', b'\\u12', b'\\']
NUMBERS = [b'0', b'-0', b'1', b'-1', b'42', b'3.25', b'-1.5e3', b'1e-400', b'2e308',
           b'1E+34', b'0.1', b'.5', b'1.', b'+1', b'01', b'0x10', b'1i', b'-', b'Inf',
           b'-Inf', b'NaN', b'1e', b'123456789012345678901234567890', b'1,5']
WORDS = [b'null', b'true', b'false', b'nul', b'n', b't', b'f', b'tomato', b'fish',
         b'True', b'NULL', b'abc', b'a\\x', b'x"y', b'a[b', b'q{']
KEYS = [b'a', b'b', b'a b', b'aB', b'', b' ', b'x', b'_id', b'1st', b'$ref', b'max-value',
        b'first name', b'na\xc3\xafve', b'\xc3\xa9', b'a\\tb', b'\\tx', b'caf\\u00e9',
        b'a\\nb', b'end', b'k' * 100, b' 2nd', b'- b']
SPACES = [b'', b'', b'', b' ', b'\n', b'\t', b'\r\n', b'  ']
# Numbers at their extremes and words read as numbers, in arrays of numbers.
EXTREMES = [b'-0', b'1e400', b'-1e400', b'1e-400', b'4.9e-324', b'2.2250738585072011e-308',
            b'1.7976931348623159e308', b'9007199254740993', b'18446744073709551616',
            b'null', b'nul', b'NaN', b'-NaN', b'Inf', b'-inf', b'Infinity', b'-Infinity']
# Words read as booleans, in arrays of booleans.
BOOLEANS = [b'true', b'false', b't', b'f', b'tomato', b'fish']
# What ends an array of numbers early: a word, a boolean, a string, a container.
BREAKERS = [b'true', b'"1"', b'abc', b'[1]', b'{}', b'01', b'1x', b'+1', b'.5', b'1.', b'-']
GAPS = [b',', b',', b', ', b' ', b'\n', b',\n  ', b'\r\n,', b',,', b'\t']

_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(_root, 'data')


def load_seeds():
    """The small documents whole, the real ones to be sliced."""
    small, large = [], []
    checker = os.path.join(DATA, 'jsonchecker')
    for name in sorted(os.listdir(checker)):
        if name.endswith('.json'):
            with open(os.path.join(checker, name), 'rb') as f:
                small.append(f.read())
    bench = os.path.join(DATA, 'bench')
    for name in sorted(os.listdir(bench)):
        with open(os.path.join(bench, name), 'rb') as f:
            large.append(f.read())
    return small, large


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.small, self.large = load_seeds()

    # -- grammar ---------------------------------------------------------

    def ws(self):
        return self.r.choice(SPACES)

    def string(self):
        r = self.r
        parts = []
        for _ in range(r.randrange(6)):
            k = r.random()
            if k < 0.5:
                parts.append(bytes(r.choice(b'abcXYZ019 _-.[]{}:,') for _ in range(r.randrange(1, 6))))
            elif k < 0.8:
                parts.append(r.choice(ESCAPES[:11]))
            else:
                parts.append(bytes(r.randrange(0x80, 0x100) for _ in range(r.randrange(1, 3))))
        return b'"' + b''.join(parts) + b'"'

    def scalar(self):
        k = self.r.random()
        if k < 0.4:
            return self.r.choice(NUMBERS)
        if k < 0.6:
            return self.r.choice(WORDS[:3])
        if k < 0.7:
            return self.r.choice(WORDS)
        return self.string()

    def number(self):
        """A number as writers give them, or a long, extreme or odd one."""
        r = self.r
        k = r.random()
        if k < 0.55:
            x = (2 * r.random() - 1) * 10.0 ** r.randrange(-20, 20)
            return (r.choice(['%.17g', '%.3f', '%.0f', '%.15g', '%.20e', '%g', '%.6f']) % x).encode()
        if k < 0.7:
            digits = str(r.randrange(1, 10)) + ''.join(r.choice('0123456789')
                                                       for _ in range(r.randrange(15, 30)))
            if r.random() < 0.5:
                digits += '.' + ''.join(r.choice('0123456789') for _ in range(r.randrange(1, 12)))
            if r.random() < 0.5:
                digits += r.choice(['e', 'E', 'e+', 'e-']) + str(r.randrange(400))
            return (r.choice(['', '-']) + digits).encode()
        if k < 0.9:
            return r.choice(EXTREMES)
        if k < 0.97:
            return r.choice(NUMBERS)
        return r.choice(BREAKERS)

    def numbers(self):
        """Arrays of numbers, or of booleans, which the tokenizing reads whole:
        long ones, rows of a matrix, members; blanks, line ends and stray
        commas between their elements; now and then broken off or followed
        by a colon."""
        r = self.r
        n = r.choice([1, 2, 3, r.randrange(1, 20), r.randrange(1, 300), r.randrange(1, 3000)])
        item = self.number
        if r.random() < 0.2:
            def item():
                return r.choice(BOOLEANS) if r.random() < 0.97 else r.choice(BREAKERS + [b'1', b'null'])
        text = b'[' + b''.join(item() + r.choice(GAPS) for _ in range(n - 1)) + \
            item() + r.choice([b'', b'', b' ', b',']) + b']'
        k = r.random()
        if k < 0.15:
            text = b'[' + b','.join([text] * r.randrange(1, 5)) + b']'
        elif k < 0.2:
            text = b'{"a":' + text + b',"b":[' + text + b']}'
        elif k < 0.25:
            text += r.choice([b':1', b' : [1]', b']:2', b',:'])
        elif k < 0.3:
            text = text[:r.randrange(len(text) + 1)]
        return text

    def key(self):
        if self.r.random() < 0.7:
            return b'"' + self.r.choice(KEYS) + b'"'
        return self.string()

    def obj(self, depth, keys=None):
        r = self.r
        if keys is None:
            keys = [self.key() for _ in range(r.randrange(5))]
        members = [self.ws() + k + self.ws() + b':' + self.ws() + self.value(depth - 1)
                   for k in keys]
        return b'{' + b','.join(members) + self.ws() + b'}'

    def uniform(self, depth):
        """Alike elements, the arrays that get joined: vectors, matrices,
        N-D arrays and structure arrays, with nulls and empty arrays mixed in."""
        r = self.r
        dims = [r.randrange(0, 4) for _ in range(r.randrange(1, 5))]
        kind = r.random()
        keys = [self.key() for _ in range(r.randrange(1, 3))]

        def leaf():
            if kind < 0.5:
                return r.choice([b'1', b'-2.5', b'null', b'[]', b'3e2', b'0'])
            if kind < 0.75:
                return r.choice([b'true', b'false'])
            order = keys[:]
            if r.random() < 0.3:
                r.shuffle(order)
            return self.obj(min(depth, 1), order)

        def build(level):
            if level == len(dims):
                return leaf()
            return b'[' + b','.join(build(level + 1) for _ in range(dims[level])) + b']'
        return build(0)

    def value(self, depth):
        r = self.r
        k = r.random()
        if depth <= 0 or k < 0.35:
            return self.scalar()
        if k < 0.45:
            return self.uniform(depth)
        if k < 0.55:
            return self.numbers()
        if k < 0.8:
            return b'[' + b','.join(self.ws() + self.value(depth - 1) + self.ws()
                                    for _ in range(r.randrange(5))) + b']'
        return self.obj(depth)

    def lines(self):
        """Values a line, as JSON Lines has them, or not quite: blank lines,
        line ends of CR LF, two values on a line, a value over two lines
        (its blanks), slips."""
        r = self.r
        one_line = r.random() < 0.7

        def value():
            v = self.value(r.randrange(3))
            return v.replace(b'\r\n', b' ').replace(b'\n', b' ') if one_line else v
        text = b''.join(value() + r.choice([b'\n', b'\n', b'\n', b'\r\n', b'\n\n', b' \n ', b' ', b''])
                        for _ in range(r.randrange(1, 8)))
        return self.almost(text) if r.random() < 0.3 else text

    def almost(self, text):
        """A few slips of the kind a hand-written document has."""
        r = self.r
        b = bytearray(text)
        for _ in range(r.randrange(1, 4)):
            k = r.random()
            if not b:
                break
            i = r.randrange(len(b))
            if k < 0.3:
                del b[i]
            elif k < 0.6:
                b[i:i] = r.choice([b',', b':', b'"', b']', b'}', b'[', b'{', b'\\', b' '])
            elif k < 0.75:
                del b[i:]
            elif k < 0.9:
                b[i:i + 1] = r.choice([b',', b':', b'"', b']', b'}'])
            else:
                b += r.choice([b' 1', b' [', b']', b'}', b',', b' "x'])
        return bytes(b)

    # -- mutation --------------------------------------------------------

    def slice_doc(self):
        r = self.r
        doc = r.choice(self.large)
        n = r.choice([16, 64, 256, 1024, 4096])
        i = r.randrange(len(doc) - n)
        if r.random() < 0.5:
            j = max(doc.rfind(b'{', 0, i), doc.rfind(b'[', 0, i))
            i = j if j >= 0 else i
        return doc[i:i + r.randrange(1, n + 1)]

    def mutate(self, data):
        r = self.r
        b = bytearray(data)
        for _ in range(r.choice([1, 1, 2, 3, 5, 8])):
            k = r.random()
            i = r.randrange(len(b) + 1)
            if k < 0.2 and b:
                i = min(i, len(b) - 1)
                b[i] ^= 1 << r.randrange(8)
            elif k < 0.45:
                s = r.choice(SPECIAL)
                b[i:i] = s * (1 if r.random() < 0.8 else r.randrange(2, 20))
            elif k < 0.55:
                b[i:i] = bytes([r.randrange(0x80, 0x100)])
            elif k < 0.65:
                del b[i:]
            elif k < 0.75 and b:
                del b[i:i + r.randrange(1, 16)]
            elif k < 0.85 and b:
                j = r.randrange(len(b))
                b[i:i] = b[j:j + r.randrange(1, 32)]
            elif k < 0.9:
                b[i:i] = r.choice(ESCAPES)
            elif b:
                i = min(i, len(b) - 1)
                b[i] = r.randrange(256)
        return bytes(b)

    # -- nesting ---------------------------------------------------------

    def deep(self):
        r = self.r
        n = r.choice([DEPTH_BOUND - 2, DEPTH_BOUND - 1, DEPTH_BOUND, DEPTH_BOUND + 1,
                      DEPTH_BOUND + 2, r.randrange(9000, 11000), r.randrange(1, 300000),
                      1000000])
        kind = r.randrange(9)
        inner = r.choice([b'', b'1', b'"x"', b'null', b'true', b'[1,2]', b'{}', b'"[[{{"'])
        if kind == 0:
            text = b'[' * n + inner + b']' * n
        elif kind == 1:
            text = b'{"a":' * n + (inner or b'1') + b'}' * n
        elif kind == 2:
            half = n // 2
            text = b'[{"k":' * half + (inner or b'1') + b'}]' * half
        elif kind == 3:
            text = r.choice([b']', b'}', b'}]', b']}']) * n
        elif kind == 4:
            text = b'[' * n + inner
        elif kind == 5:
            text = b'[' * n + inner + b']' * (n + r.randrange(1, 1000))
        elif kind == 6:
            text = b'["[",' * n + inner + b']' * n
        elif kind == 7:
            text = b'[1,' * n + b'1' + b']' * n
        else:
            text = b'[' * n + inner + b']' * n
            return self.mutate(text)
        return text

    # -- batches ---------------------------------------------------------

    def one(self):
        k = self.r.random()
        if k < 0.3:
            return self.value(self.r.randrange(1, 6))
        if k < 0.5:
            return self.almost(self.value(self.r.randrange(1, 5)))
        if k < 0.6:
            return self.mutate(self.r.choice(self.small))
        if k < 0.7:
            return self.numbers() if self.r.random() < 0.7 else self.mutate(self.numbers())
        if k < 0.75:
            return self.lines()
        if k < 0.99:
            return self.mutate(self.slice_doc())
        return self.deep()

    def batch(self, n):
        return [self.one() for _ in range(n)]


def write_batch(path, inputs):
    """Length-prefixed records: 4 bytes little-endian length, then the text."""
    with open(path, 'wb') as f:
        for t in inputs:
            f.write(struct.pack('<I', len(t)))
            f.write(t)
