#!/usr/bin/env python3
"""Documents like the answers of web APIs, for `make bench-steady`: records
of strings and numbers whose optional keys come and go.

  index     a package update index: one object of packages by name, each a
            record of a version, sizes, checksums and optional dependencies,
            descriptions and flags
  timeline  an array of posts, each with a user record, counts, optional
            places, replies and media, and an array of tag strings
  listing   a page of search results: a header of counts and an array of
            items, each with a few of 14 optional keys

    bench/steady/api_docs.py --out DIR

writes index-, timeline- and listing- documents of 10 kB, 100 kB, 530 kB and
3 MB into DIR (the same text in every run) and prints their file names.
"""

import argparse
import json
import os
import random

SIZES = {'10kB': 10 * 2**10, '100kB': 100 * 2**10, '530kB': 530 * 2**10, '3MB': 3 * 2**20}
WORDS = ('core lib data net file text image audio tool test util dev web json xml http sql gui math '
         'time log cache queue stream parse build').split()
LANGS = ('en', 'de', 'fr', 'ja', 'es', 'pt')


def word(rng, k=1):
    return '-'.join(rng.choice(WORDS) for _ in range(k))


def sentence(rng):
    return ' '.join(rng.choice(WORDS) for _ in range(rng.randint(3, 14))).capitalize() + '.'


def hexdigits(rng, n):
    return ''.join(rng.choice('0123456789abcdef') for _ in range(n))


def package(rng, i):
    p = {'version': '%d.%d.%d' % (rng.randint(0, 9), rng.randint(0, 30), rng.randint(0, 99)),
         'size': rng.randint(1000, 9000000), 'installed_size': rng.randint(10, 90000),
         'sha256': hexdigits(rng, 64), 'section': word(rng)}
    if rng.random() < 0.7:
        p['depends'] = [word(rng, 2) for _ in range(rng.randint(1, 5))]
    if rng.random() < 0.5:
        p['description'] = sentence(rng)
    if rng.random() < 0.2:
        p['essential'] = rng.random() < 0.5
    if rng.random() < 0.3:
        p['priority'] = rng.choice(('optional', 'important', 'required', 'extra'))
    if rng.random() < 0.1:
        p['replaces'] = word(rng, 2)
    return '%s-%d' % (word(rng, 2), i), p


def post(rng, i):
    p = {'id': 10**15 + i * 7919, 'created_at': '2026-%02d-%02dT%02d:%02d:%02dZ' % (
        rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59)),
         'text': sentence(rng), 'lang': rng.choice(LANGS),
         'user': {'id': rng.randint(1, 10**9), 'name': word(rng, 2), 'followers': rng.randint(0, 10**6)},
         'likes': rng.randint(0, 5000), 'reposts': rng.randint(0, 900),
         'tags': [word(rng) for _ in range(rng.randint(0, 4))]}
    if rng.random() < 0.3:
        p['place'] = {'name': word(rng), 'lat': round(rng.uniform(-90, 90), 5),
                      'lon': round(rng.uniform(-180, 180), 5)}
    if rng.random() < 0.4:
        p['reply_to'] = 10**15 + rng.randint(0, i + 1) * 7919
    if rng.random() < 0.2:
        p['media'] = [{'type': 'photo', 'url': 'https://example.org/%s.jpg' % hexdigits(rng, 12),
                       'w': rng.randint(100, 4000), 'h': rng.randint(100, 4000)}]
    if rng.random() < 0.1:
        p['sensitive'] = True
    return p


OPTIONAL = ('title', 'score', 'url', 'author', 'date', 'rank', 'lang', 'stars', 'forks', 'license', 'topic',
            'size', 'mirror', 'note')


def item(rng, i):
    it = {'id': i}
    for key in rng.sample(OPTIONAL, rng.randint(2, 7)):
        it[key] = rng.randint(0, 10**5) if key in ('score', 'rank', 'stars', 'forks', 'size') else word(rng, 2)
    return it


def document(kind, n, rng):
    if kind == 'index':
        return {'origin': 'archive', 'date': '2026-12-24', 'packages': dict(package(rng, i) for i in range(n))}
    if kind == 'timeline':
        return [post(rng, i) for i in range(n)]
    return {'total': n * 37, 'page': 1, 'per_page': n, 'items': [item(rng, i) for i in range(n)]}


def text(kind, target):
    # The units that a small document's size predicts, then 2 % more at a
    # time until the text reaches the size.
    def dump(n):
        return json.dumps(document(kind, n, random.Random(kind)), separators=(',', ':'))
    n = max(4, int(64 * target / len(dump(64))))
    while True:
        t = dump(n)
        if len(t) >= target:
            return t
        n = max(n + 1, int(n * 1.02))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', required=True)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for kind in ('index', 'timeline', 'listing'):
        for label, target in SIZES.items():
            file = os.path.join(args.out, '%s-%s.json' % (kind, label))
            if not os.path.exists(file):
                with open(file + '.part', 'w') as f:
                    f.write(text(kind, target))
                os.replace(file + '.part', file)
            print(file)


if __name__ == '__main__':
    main()
