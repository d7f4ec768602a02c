#!/usr/bin/env python3
"""Writes the seed corpus of the in-process fuzzing target into OUT, one
file per text, named by the text's hash (the folder is emptied first):

- the documents of data/jsonchecker and examples/ whole;
- slices of the documents of data/bench, each from an opening bracket;
- the quoted texts of the test tables (tests/test_*.m, tests/json_numbers.m);
- texts of the Python campaign's generator (fuzz/gen.py);
- deep nesting in each of the generator's deep shapes, up to the bound;
- a few texts with each interpreter function failing (a NUL and its name).

Every text is at most MAX_LEN bytes, libFuzzer's -max_len.

    fuzz/inproc/seeds.py OUT [MAX_LEN]
"""

import hashlib
import os
import random
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, 'fuzz'))
import gen  # noqa: E402

FAILING = [b'str2double', b'cell2mat', b'permute']


def quoted_texts(path):
    """The single-quoted literals of a test file's %! lines, with '' as a
    quote: the texts that the tables decode, among other strings."""
    texts = []
    with open(path, 'rb') as f:
        for line in f:
            if line.startswith(b'%!') or path.endswith('json_numbers.m'):
                texts += [m.replace(b"''", b"'") for m in re.findall(rb"'((?:[^'\n]|'')*)'", line)]
    return texts


def slices(doc, r, count, size):
    starts = [m.start() for m in re.finditer(rb'[\[{]', doc)]
    out = []
    for _ in range(count):
        i = r.choice(starts)
        out.append(doc[i:i + r.randrange(16, size)])
    return out


def deep_texts(bound, max_len):
    """The generator's deep shapes, each as deep as MAX_LEN bytes allow and
    at most one past the bound; texts that only open reach the bound."""
    shapes = [(b'[', b'', b']'), (b'{"a":', b'1', b'}'), (b'[{"k":', b'1', b'}]'),
              (b'["[",', b'1', b']'), (b'[1,', b'1', b']'), (b'[', b'"x"', b']')]
    out = []
    for head, inner, tail in shapes:
        n = min(bound + 1, (max_len - len(inner)) // (len(head) + len(tail)))
        out += [head * n + inner + tail * n, head * n + inner + tail * (n - 1)]
    for n in (bound - 1, bound, bound + 1):
        out += [b'[' * n, b'[' * n + b'1', b'{"a":[' * (n // 2), b']' * n]
    return out


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    out = argv[1]
    max_len = int(argv[2]) if len(argv) == 3 else 16384
    r = random.Random(1)
    texts = []
    for folder in ('data/jsonchecker', 'examples'):
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith('.json'):
                with open(os.path.join(ROOT, folder, name), 'rb') as f:
                    texts.append(f.read())
    bench = os.path.join(ROOT, 'data', 'bench')
    for name in sorted(os.listdir(bench)):
        with open(os.path.join(bench, name), 'rb') as f:
            texts += slices(f.read(), r, 40, 4096)
    tests = os.path.join(ROOT, 'tests')
    for name in sorted(os.listdir(tests)):
        if (name.startswith('test_') and name.endswith('.m')) or name == 'json_numbers.m':
            texts += quoted_texts(os.path.join(tests, name))
    g = gen.Generator(1)
    texts += [g.one() for _ in range(300)]
    texts += deep_texts(gen.DEPTH_BOUND, max_len)
    for t in [b'[1, 2]', b'[[1, 2], [3, 4]]', b'[[[1, 2], [3, 4]], [[5, 6], [7, 8]]]', b'[1, 1i]',
              b'[[1i, 2], [3, 4]]', b'{"a": 1, "b": [1i, 2]}', b'[{"a": 1}, {"a": 1i}]', b'1i']:
        for f in FAILING:
            texts += [t + b'\0' + f, t + b'\0' + f + b'()']

    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    kept = set()
    for t in texts:
        if 0 < len(t) <= max_len:
            name = hashlib.sha1(t).hexdigest()
            if name not in kept:
                kept.add(name)
                with open(os.path.join(out, name), 'wb') as f:
                    f.write(t)
    print('seeds.py: %d texts in %s' % (len(kept), out))


if __name__ == '__main__':
    main(sys.argv)
