#!/usr/bin/env python3
"""Documents of every shape and size for `make bench-shapes`.

A shape is a container filled with values of one kind, in a layout:

  kinds       int (0..999), dec (3 decimals), d17 (17 significant digits),
              bool, nullnum (numbers, every 8th a null), str (short, nearly
              all different), strrep (short, from 8 words), strlong (100 to
              1000 characters), utf8 (Greek, Cyrillic, CJK, emoji, unescaped),
              esc (escapes: \\n \\t \\" \\\\ \\/ \\u00e9, surrogate pairs),
              mixed (int, str, dec, bool, strrep, null in turn)
  containers  scalar (the value alone), flat (one array), matrix (rows of 8),
              nd (n x 4 x 3), coords (GeoJSON-like features with rings of
              points), objects (like records of 6 fields), varkeys (records
              whose keys vary), nested (records of records, 13 leaves in 4
              levels), keys (one object of many keys), cells (rows of 2 to 6
              mixed values), ragged (rows of 1 to 12 numbers), deeparr
              ([v, [v, [v, ...]]] 64 deep), deepobj ({"id": v, "child":
              {...}} 64 deep)
  layouts     compact, indented (2 spaces a level, one value a line)

The crossing (CROSSING below): every kind alone as a scalar (small texts
only) and in a flat array, where the cost of each kind shows by itself;
every number kind in a matrix, the integers and the long doubles in N-D
arrays and coordinates; like records with a value of each kind but dec,
nullnum and utf8 (which the flat arrays tell apart already); the other
containers with the kinds their documents hold in practice: numbers,
strings and mixed values for varying keys and one object of many keys,
mixed values in cells, numbers in ragged rows, mixed and decimal leaves in
nested records. A matrix of strings is a cell of cells, which the cells
shape already is, so strings are not put in matrices. The indented layout
goes with one shape of each container but scalars, N-D arrays and deep
arrays, of the kind that indented documents of that container hold most
often (a program's doubles in a matrix, say).

Sizes: 100B, 10kB, 1MB, 10MB, 20MB (of the text, 2^10 and 2^20 bytes). The
10MB document holds ten times the units (elements, rows, records, keys or
chains) of the 1MB one, so that their times give the growth with ten times
the document. For 100B there are two files: one document, and a JSON text
sequence (RFC 7464: each text after an ASCII RS) of 1000 different
documents of that shape and size, the way a JSON Lines file holds them.

    bench/common/shapes.py --out DIR [--shapes REGEX] [--sizes 100B,1MB] [--jobs N]
    bench/common/shapes.py --list

writes the documents into a folder of DIR named after this file's text,
where a later run finds them (in build/shapes/, all of them take 1.6 GB),
and prints the manifest, one line a document:
shape, container, kind, layout, size, bytes (of one text of a sequence),
file, what varkel gives ("RxC class", * where it varies), and 1 for a text
sequence, else 0.
"""

import argparse
import base64
import hashlib
import os
import re
import random
import shutil
import sys
import zlib
from concurrent.futures import ProcessPoolExecutor

LETTERS = 'abcdefghijklmnopqrstuvwxyz'
ALNUM = LETTERS + '0123456789'
COLORS = ['red', 'green', 'blue', 'cyan', 'magenta', 'yellow', 'black', 'white']
WORDS = ('the of and to in is was for on are with as by at from that this be or '
         'an which have not has but were all their can more other one some time '
         'station river wind pressure level north record measured value').split()
UTF8 = list('αβγδεζηθλμπσφωабвгдежзиклмн日本語中文字東京北京한국어') + ['é', 'ü', 'ß', '😀', '🚀', '€']
ESCAPES = ['\\n', '\\t', '\\"', '\\\\', '\\/', '\\u00e9', '\\ud83d\\ude00', '\\r']
PLAIN = ['line', 'a', 'path', 'x', ' ', 'name', 'C:', 'q']
# The kinds that take turns in an array of mixed values, and of numbers with
# nulls; records take one kind a field.
CYCLES = {'mixed': ['int', 'str', 'dec', 'bool', 'strrep', 'null'],
          'nullnum': ['dec', 'int', 'dec', 'int', 'dec', 'null', 'dec', 'int']}
NUMBER_KINDS = ('int', 'dec', 'd17', 'nullnum')
STRING_KINDS = ('str', 'strrep', 'strlong', 'utf8', 'esc')
KINDS = NUMBER_KINDS[:3] + ('bool', 'nullnum') + STRING_KINDS + ('mixed',)
SIZES = {'100B': 100, '10kB': 10 * 2**10, '1MB': 2**20, '10MB': 10 * 2**20, '20MB': 20 * 2**20}
LINES = 1000  # documents in the text sequence of the smallest size


def tok(kind, rng, j):
    """The JSON text of one value of KIND; J is its place in its array or
    record, which picks the nulls of nullnum and the kind of a mixed value."""
    if kind == 'int':
        return str(rng.randrange(1000))
    if kind == 'dec':
        return '%.3f' % rng.uniform(-1000, 1000)
    if kind == 'd17':
        return '%.17g' % ((rng.random() - 0.5) * 10.0 ** rng.randrange(-10, 10))
    if kind == 'bool':
        return 'true' if rng.random() < 0.5 else 'false'
    if kind in CYCLES:
        return tok(CYCLES[kind][j % len(CYCLES[kind])], rng, j)
    if kind == 'null':
        return 'null'
    if kind == 'str':
        return '"%s"' % ''.join(rng.choices(ALNUM, k=rng.randint(4, 12)))
    if kind == 'strrep':
        return '"%s"' % rng.choice(COLORS)
    if kind == 'strlong':
        text = ' '.join(rng.choices(WORDS, k=rng.randint(20, 170)))
        return '"%s"' % text[:1000]
    if kind == 'utf8':
        return '"%s"' % ''.join(rng.choices(UTF8, k=rng.randint(3, 12)))
    if kind == 'esc':
        pieces = rng.choices(PLAIN + ESCAPES, k=rng.randint(3, 9))
        return '"%s%s"' % (rng.choice(ESCAPES), ''.join(pieces))
    raise ValueError(kind)


POOL_SIZE = 2**16
_pools = {}


def pool(kind):
    """2^16 values of KIND, the same in every run: drawing from it is what
    makes a large text quick to write."""
    if kind not in _pools:
        rng = random.Random(zlib.crc32(kind.encode()))
        _pools[kind] = [tok(kind, rng, 0) for _ in range(POOL_SIZE)]
    return _pools[kind]


def toks(kind, rng, n, start=0):
    """N values of KIND in places START on."""
    if kind in ('int', 'dec', 'd17', 'utf8', 'esc', 'strrep', 'bool', 'null'):
        return rng.choices(pool(kind), k=n)
    if kind == 'str':
        # Slices of one random text of letters and digits (nearly all
        # different, which a pool could not give).
        lengths = rng.choices(range(4, 13), k=n)
        text = base64.b32encode(rng.randbytes(sum(lengths) * 5 // 8 + 5)).decode().lower()
        out, at = [], 0
        for m in lengths:
            out.append('"%s"' % text[at:at + m])
            at += m
        return out
    if kind in CYCLES:
        cycle = CYCLES[kind]
        out = [None] * n
        for k in range(min(n, len(cycle))):
            out[k::len(cycle)] = toks(cycle[(start + k) % len(cycle)], rng, len(range(k, n, len(cycle))))
        return out
    return [tok(kind, rng, j) for j in range(start, start + n)]


def chunks(items, width):
    return [items[i:i + width] for i in range(0, len(items), width)]


# --- containers ---------------------------------------------------------------
# Each builds a tree of lists (arrays), dicts (objects) and strings (the
# JSON text of a value) from N units, and says what varkel makes of it.
# DEEP is the nesting of the deep containers: less for the smallest texts,
# which could not hold 64 levels.

def value_class(kind):
    return {'bool': 'logical'}.get(kind, 'double' if kind in NUMBER_KINDS else 'cell')


def scalar(kind, rng, n, deep):
    return tok(kind, rng, 0), ('1x* char' if kind in STRING_KINDS else '1x1 ' + value_class(kind))


def flat(kind, rng, n, deep):
    return toks(kind, rng, n), '%dx1 %s' % (n, value_class(kind))


def matrix(kind, rng, n, deep):
    return [list(row) for row in zip(*columns(kind, rng, n, 8))], '%dx8 %s' % (n, value_class(kind))


def nd(kind, rng, n, deep):
    return [chunks(row, 3) for row in chunks(toks(kind, rng, 12 * n), 12)], \
        '%dx4x3 %s' % (n, value_class(kind))


def slices(items, lengths):
    """ITEMS cut into consecutive pieces of the given LENGTHS."""
    out, at = [], 0
    for m in lengths:
        out.append(items[at:at + m])
        at += m
    return out


def columns(kind, rng, n, count):
    """COUNT columns of N values, column j of the kind that place j holds:
    the fields of N records, which keep their kinds from record to record."""
    cycle = CYCLES.get(kind, [kind])
    return [toks(cycle[j % len(cycle)], rng, n) for j in range(count)]


def coords(kind, rng, n, deep):
    rings = [1 + (i % 3 == 0) for i in range(n)]
    points = rng.choices(range(4, 41), k=sum(rings))
    lines = slices(chunks(toks(kind, rng, 2 * sum(points)), 2), points)
    features = [{'type': '"Feature"', 'properties': {'id': str(i)},
                 'geometry': {'type': '"Polygon"', 'coordinates': polygon}}
                for i, polygon in enumerate(slices(lines, rings))]
    return features, '%dx1 struct' % n


FIELDS = ['id', 'name', 'value', 'label', 'count', 'status']


def objects(kind, rng, n, deep):
    return [dict(zip(FIELDS, values)) for values in zip(*columns(kind, rng, n, len(FIELDS)))], \
        '%dx1 struct' % n


KEYS_POOL = ['id', 'name', 'type', 'value', 'unit', 'time', 'source', 'flag', 'note', 'rank', 'group', 'tag']


def varkeys(kind, rng, n, deep):
    # Neighbours differ in the number of keys, so no two in a row match.
    counts = [3 + i % 4 for i in range(n)]
    records = []
    for i, values in enumerate(slices(toks(kind, rng, sum(counts)), counts)):
        first = (5 * i) % len(KEYS_POOL)
        records.append({KEYS_POOL[(first + j) % len(KEYS_POOL)]: v for j, v in enumerate(values)})
    return records, '%dx1 cell' % n


def nested(kind, rng, n, deep):
    def record(leaf):
        return {'id': leaf[0], 'name': leaf[1],
                'meta': {'created': leaf[2], 'score': leaf[3], 'flags': {'a': leaf[4], 'b': leaf[5]}},
                'pos': {'x': leaf[6], 'y': leaf[7], 'z': leaf[8]},
                'owner': {'id': leaf[9], 'name': leaf[10],
                          'contact': {'email': leaf[11], 'phone': leaf[12]}}}
    return [record(leaves) for leaves in zip(*columns(kind, rng, n, 13))], '%dx1 struct' % n


PREFIXES = ['item', 'node', 'k', 'user', 'sensor', 'row']


def keys(kind, rng, n, deep):
    names = ('%s%d' % (p, j) for j, p in enumerate(rng.choices(PREFIXES, k=n)))
    return dict(zip(names, toks(kind, rng, n))), '1x1 struct'


def cells(kind, rng, n, deep):
    counts = [2 + i % 5 for i in range(n)]
    return slices(toks(kind, rng, sum(counts)), counts), '%dx1 cell' % n


def ragged(kind, rng, n, deep):
    counts = [1 + (7 * i) % 12 for i in range(n)]
    return slices(toks(kind, rng, sum(counts)), counts), '%dx1 cell' % n


def deeparr(kind, rng, n, deep):
    def chain(values):
        node = values[-2:]
        for v in reversed(values[:-2]):
            node = [v, node]
        return node
    return [chain(values) for values in chunks(toks(kind, rng, n * (deep + 1)), deep + 1)], \
        '%dx1 cell' % n


def deepobj(kind, rng, n, deep):
    def chain(values):
        node = {'id': values[-1]}
        for v in reversed(values[:-1]):
            node = {'id': v, 'child': node}
        return node
    return [chain(values) for values in chunks(toks(kind, rng, n * deep), deep)], '%dx1 struct' % n


CONTAINERS = {f.__name__: f for f in (scalar, flat, matrix, nd, coords, objects, varkeys, nested,
                                      keys, cells, ragged, deeparr, deepobj)}

# (container, kinds, kinds also indented)
CROSSING = [
    ('scalar', ('int', 'dec', 'd17', 'bool') + STRING_KINDS, ()),
    ('flat', KINDS, ('dec',)),
    ('matrix', ('int', 'dec', 'd17', 'bool', 'nullnum'), ('d17',)),
    ('nd', ('int', 'd17'), ()),
    ('coords', ('dec', 'd17'), ('dec',)),
    ('objects', ('int', 'd17', 'bool', 'str', 'strrep', 'strlong', 'esc', 'mixed'), ('mixed',)),
    ('varkeys', ('int', 'str', 'mixed'), ('mixed',)),
    ('nested', ('mixed', 'dec'), ('mixed',)),
    ('keys', ('int', 'str', 'mixed'), ('mixed',)),
    ('cells', ('mixed',), ('mixed',)),
    ('ragged', ('int', 'dec'), ('int',)),
    ('deeparr', ('mixed',), ()),
    ('deepobj', ('int',), ('int',)),
]


def shapes():
    """(name, container, kind, indent) of every shape."""
    out = []
    for container, kinds, indented in CROSSING:
        for kind in kinds:
            out.append(('%s-%s' % (container, kind), container, kind, None))
            if kind in indented:
                out.append(('%s-%s-indented' % (container, kind), container, kind, 2))
    return out


# --- text ----------------------------------------------------------------------

def dump(node, indent):
    out = []
    _dump(node, out, indent, 0)
    return ''.join(out)


def _dump(node, out, indent, level):
    if isinstance(node, str):
        out.append(node)
        return
    items = list(node.items()) if isinstance(node, dict) else node
    if not items:
        out.append('{}' if isinstance(node, dict) else '[]')
        return
    opener, closer = ('{', '}') if isinstance(node, dict) else ('[', ']')
    if indent is None:
        sep, head, tail, colon = ',', '', '', ':'
    else:
        head = '\n' + ' ' * (indent * (level + 1))
        sep, tail, colon = ',' + head, '\n' + ' ' * (indent * level), ': '
    out.append(opener + head)
    if isinstance(node, list) and all(type(x) is str for x in node):
        out.append(sep.join(node))  # the common case of a row of values, in one step
    else:
        for j, item in enumerate(items):
            if j:
                out.append(sep)
            if isinstance(node, dict):
                out.append('"%s"%s' % (item[0], colon))
                item = item[1]
            _dump(item, out, indent, level + 1)
    out.append(tail + closer)


def make(shape, n, seed, deep):
    _, container, kind, indent = shape
    tree, expect = CONTAINERS[container](kind, random.Random(seed), n, deep)
    return dump(tree, indent), expect


def units_for(shape, target, seed, deep):
    """How many units make a text of about TARGET bytes: the bytes a unit
    takes in a text of up to 64 kB, at least 2 units."""
    n = 2
    while True:
        size = len(make(shape, n, seed, deep)[0].encode())
        if size >= min(target, 2**16) or n >= 2**20:
            break
        n *= 2
    return max(2, round(n * target / size))


def generate(job):
    """Writes the documents of one shape at one size, unless the folder OUT
    has them already; returns their manifest lines."""
    shape, label, out = job
    name, container, kind, indent = shape
    done = os.path.join(out, '%s.%s.tsv' % (name, label))
    if os.path.exists(done):
        with open(done) as f:
            return f.read().splitlines()
    seed = zlib.crc32(name.encode())
    deep = 64 if SIZES[label] >= 2**13 else 6
    if container == 'scalar':
        n = 1
    elif label == '10MB':
        n = 10 * units_for(shape, SIZES['1MB'], seed, deep)
    else:
        n = units_for(shape, SIZES[label], seed, deep)
    lines = []
    for seq in [False, True] if label == '100B' else [False]:
        if seq:
            texts = [make(shape, n, seed + 1 + i, deep) for i in range(LINES)]
            text = ''.join('\x1e%s\n' % t for t, _ in texts)
            expect = texts[0][1] if len({e for _, e in texts}) == 1 else '* *'
        else:
            text, expect = make(shape, n, seed, deep)
        data = text.encode()
        file = os.path.join(out, '%s.%s.%s' % (name, label, 'seq' if seq else 'json'))
        with open(file + '.part', 'wb') as f:
            f.write(data)
        os.replace(file + '.part', file)
        size = len(data) // LINES if seq else len(data)
        lines.append('\t'.join([name, container, kind, 'indented' if indent else 'compact', label,
                                str(size), file, expect, str(int(seq))]))
    with open(done + '.part', 'w') as f:
        f.write(''.join(line + '\n' for line in lines))
    os.replace(done + '.part', done)
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', help='the folder that keeps the documents from run to run')
    ap.add_argument('--shapes', default='', help='regular expression on the shape names')
    ap.add_argument('--sizes', default=','.join(SIZES))
    ap.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1))
    ap.add_argument('--list', action='store_true')
    args = ap.parse_args()
    chosen = [s for s in shapes() if re.search(args.shapes, s[0])]
    if args.list:
        for name, container, kind, indent in chosen:
            print(name)
        return
    sizes = [s for s in args.sizes.split(',') if s]
    unknown = [s for s in sizes if s not in SIZES]
    if unknown or not sizes:
        sys.exit('shapes.py: sizes are some of %s, not %s' % (','.join(SIZES), args.sizes))
    if not chosen:
        sys.exit('shapes.py: no shape matches %s (see --list)' % args.shapes)
    if not args.out:
        sys.exit('shapes.py: --out is needed')
    sizes.sort(key=SIZES.get)
    # The documents of this generator live in a folder named after its
    # text; those of other versions of it are removed.
    with open(__file__, 'rb') as f:
        version = hashlib.sha1(f.read()).hexdigest()[:12]
    os.makedirs(args.out, exist_ok=True)
    for entry in os.listdir(args.out):
        if entry != version and re.fullmatch('[0-9a-f]{12}', entry):
            shutil.rmtree(os.path.join(args.out, entry))
    out = os.path.join(args.out, version)
    os.makedirs(out, exist_ok=True)
    # Scalars have only the smallest size. The largest documents start
    # first, so that the workers end together.
    jobs = [(s, z, out) for s in chosen for z in sizes if s[1] != 'scalar' or z == '100B']
    order = sorted(range(len(jobs)), key=lambda j: -SIZES[jobs[j][1]])
    with ProcessPoolExecutor(args.jobs) as pool:
        done = dict(zip(order, pool.map(generate, [jobs[j] for j in order])))
    sys.stdout.write(''.join(line + '\n' for j in range(len(jobs)) for line in done[j]))


if __name__ == '__main__':
    main()
