#!/usr/bin/env python3
"""Hostile texts for varkel, beside jsondecode (`make adversarial`).

Each shape is generated at MB and at 4 x MB megabytes (2^20 bytes) and
decoded by each decoder in an interpreter of its own
(bench/adversarial/adversarial_run.m), so that a crash or a hang ends one process, not the benchmark. A process
that outlives --timeout seconds is killed and reported as a timeout, and
that decoder is not run on the larger text of that shape. For
every text a third process only reads the text: the peak resident memory of
a decoding process (VmHWM, read right after the decode) less that one's is
what the decode itself took.

Every decoding process then times its decoder on canada.json (median of 5),
so that each row also gives the time as a multiple of an ordinary document's
in that same process, and the growth column gives time at 4 x MB / time at
MB.

    bench/adversarial/adversarial.py --build build --data data [--mb 2]
        [--timeout 300] [--shapes deep-runs,keys-fnv,...] [--octave octave-cli]

--data is the folder that holds bench/canada.json.
"""

import argparse
import math
import os
import random
import re
import shutil
import signal
import string
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DECODERS = ['varkel', 'jsondecode']
MAX_DEPTH = 10000  # the module's nesting bound
ALNUM = (string.ascii_letters + string.digits).encode()


# --- texts -------------------------------------------------------------------
# Each generator takes the size to reach in bytes and returns the text.

def deep_runs(size):
    # The outer array takes one level, so each run opens one fewer.
    run = b'[' * (MAX_DEPTH - 1) + b']' * (MAX_DEPTH - 1)
    count = max(1, round(size / (len(run) + 1)))
    return b'[' + b','.join([run] * count) + b']'


def deep_complex(size):
    # str2double reads 1i as a complex number, which every array around it
    # joins through the interpreter's cell2mat
    run = b'[' * (MAX_DEPTH - 1) + b'1i' + b']' * (MAX_DEPTH - 1)
    count = max(1, round(size / (len(run) + 1)))
    return b'[' + b','.join([run] * count) + b']'


def colon_chain(size):
    return b'a' + b':a' * max(1, (size - 1) // 2)


def deep_colons(size):
    depth = MAX_DEPTH - 1
    return b'[' * depth + colon_chain(size - 2 * depth) + b']' * depth


def repeated(item, size):
    return b'[' + b','.join([item] * max(1, size // (len(item) + 1))) + b']'


def members(size):
    """Members "k0":0, "k1":1, ... taking about size bytes together."""
    out, used, i = [], 0, 0
    while used < size:
        m = b'"k%d":%d' % (i, i)
        out.append(m)
        used += len(m) + 1
        i += 1
    return out


def reversed_objects(size):
    m = members(size // 2)
    return b'[{' + b','.join(m) + b'},{' + b','.join(reversed(m)) + b'}]'


def nested_objects(size):
    obj = b'{' + b','.join(members(size // 2)) + b'}'
    return b'[[' + obj + b'],[' + obj + b']]'


FNV_OFFSET, FNV_PRIME = 2166136261, 16777619
LOW24 = 0xFFFFFF


def fnv1a(data, h=FNV_OFFSET):
    for b in data:
        h = ((h ^ b) * FNV_PRIME) & 0xFFFFFFFF
    return h


def key_count(size):
    # 2^16 keys make about 4 MB: 2^15 at 2 MB, 2^17 at 8 MB.
    return 2 ** max(4, round(16 + math.log2(size / 2**22)))


def colliding_keys(count, rng):
    """count (a power of 2) keys whose FNV-1a hashes share their low 24 bits.

    The low 24 bits of the hash depend only on the low 24 bits of the state
    before each byte, so a block of 3 bytes and one of 4 that take the same
    state to the same state can stand in for each other; a birthday search
    finds such a pair in about 2^12 blocks of each length (two blocks of 3
    bytes never do: from a given state they all end in different states).
    With one pair per position, each of the 2^n sequences of choices is a
    key, and all of them end in the same state.
    """
    n = count.bit_length() - 1
    state = fnv1a(b'k') & LOW24
    pairs = []
    while len(pairs) < n:
        seen = ({}, {})  # end state -> block, for blocks of 3 and of 4 bytes
        found = None
        while found is None:
            for i in (0, 1):
                block = bytes(rng.choices(ALNUM, k=3 + i))
                after = fnv1a(block, state) & LOW24
                seen[i][after] = block
                if after in seen[1 - i]:
                    found = after
        state = found
        pairs.append((seen[0][state], seen[1][state]))
    keys = [b'k' + b''.join(pairs[j][(i >> j) & 1] for j in range(n)) for i in range(count)]
    assert len(set(keys)) == count
    for key in rng.sample(keys, min(count, 256)):  # the construction, checked
        assert fnv1a(key) & LOW24 == state, key
    return keys


def random_keys(lengths, rng):
    """Distinct random keys of the given lengths."""
    keys, seen = [], set()
    for n in lengths:
        key = None
        while key is None or key in seen:
            key = b'k' + bytes(rng.choices(ALNUM, k=n - 1))
        seen.add(key)
        keys.append(key)
    return keys


def keys_object(keys):
    # one-digit values: the keys make the text
    return b'{' + b','.join(b'"%s":%d' % (k, i % 10) for i, k in enumerate(keys)) + b'}'


def fnv_keys(size):
    return keys_object(colliding_keys(key_count(size), random.Random(1)))


def plain_keys(size):
    # as long as the colliding keys, key by key
    lengths = map(len, colliding_keys(key_count(size), random.Random(1)))
    return keys_object(random_keys(lengths, random.Random(2)))


SHAPES = [
    ('deep-runs', 'runs of 9,999 [ then ]', deep_runs),
    ('deep-colons', '9,999 [, a:a:..., 9,999 ]', deep_colons),
    ('deep-complex', 'runs of 9,999 [ around 1i', deep_complex),
    ('colons', 'a:a:a:... alone', colon_chain),
    ('keys-fnv', 'keys, same low 24 hash bits', fnv_keys),
    ('keys-random', 'random keys, as many', plain_keys),
    ('reversed', '[{k0..kN}, {kN..k0}]', reversed_objects),
    ('nested', '[[{k0..kN}], [{k0..kN}]]', nested_objects),
    ('nan', '[NaN, NaN, ...]', lambda size: repeated(b'NaN', size)),
    ('underflow', '[1e-400, ...]', lambda size: repeated(b'1e-400', size)),
    ('overflow', '[2e308, ...]', lambda size: repeated(b'2e308', size)),
    ('mixed', '[1, "a", 1, "a", ...]', lambda size: repeated(b'1,"a"', size)),
    ('empties', '[[], [], ...]', lambda size: repeated(b'[]', size)),
]


# --- processes ---------------------------------------------------------------

def run_process(args, decoder, text_file, canada):
    """What one interpreter reported: a dict with outcome, time, runs,
    peak_kb, canada, or status for a process that did not finish."""
    expr = "addpath('%s'); addpath('%s'); adversarial_run('%s', '%s', '%s')" % (
        args.build, HERE, decoder, text_file, canada)
    cmd = [args.octave, '--no-gui', '--quiet', '--norc', '--no-history', '--eval', expr]
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        out, err = p.communicate(timeout=args.timeout)
        status = None
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, err = p.communicate()
        status = 'timeout (%g s)' % args.timeout
    got = dict(re.findall(r'^@adv (\w+) (.*)$', out.decode(errors='replace'), re.M))
    if status is None and 'canada' not in got and 'peak_kb' not in got:
        if p.returncode < 0:
            status = 'crash (%s)' % signal.Signals(-p.returncode).name
        else:
            last = err.decode(errors='replace').strip().splitlines() or ['']
            status = 'crash (exit %d: %s)' % (p.returncode, last[-1][:80])
    got['status'] = status
    if 'time' in got:
        t, n = got['time'].split()
        got['time'], got['runs'] = float(t), int(n)
    for k in ('peak_kb', 'canada'):
        if k in got:
            got[k] = float(got[k])
    return got


# --- report ------------------------------------------------------------------

def machine(octave):
    cpu = re.search(r'model name\s*:\s*(.*)', open('/proc/cpuinfo').read())
    mem = re.search(r'MemTotal:\s*(\d+)', open('/proc/meminfo').read())
    ver = subprocess.run([octave, '--version'], capture_output=True, text=True).stdout
    ver = re.search(r'version (\S+)', ver)
    return '%s, %d cores, %.1f GiB; GNU Octave %s' % (
        cpu.group(1).strip() if cpu else '?', os.cpu_count(),
        int(mem.group(1)) / 2**20, ver.group(1) if ver else '?')


def ms(t):
    return '%.1f ms' % (t * 1e3) if t < 10 else '%.1f s' % t


def time_cell(r):
    if r is None:
        return ''
    return r['status'].split(' (')[0] if r['status'] else ms(r['time'])


def ratio_cell(a, b):
    if a is None or not b:
        return '-'
    return '%.1f' % (a / b) if a / b < 10 else '%.0f' % (a / b)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('--build', default='build', help='folder that holds varkel')
    ap.add_argument('--data', default='data', help='folder that holds bench/canada.json')
    ap.add_argument('--mb', type=float, default=2, help='the smaller size; the larger is 4 times it')
    ap.add_argument('--timeout', type=float, default=300, help='seconds one interpreter may take')
    ap.add_argument('--shapes', default='', help='comma-separated names, default all')
    ap.add_argument('--octave', default='octave-cli')
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    canada = os.path.abspath(os.path.join(args.data, 'bench', 'canada.json'))
    if not os.path.isfile(canada):
        sys.exit('adversarial: no %s (set the data folder with --data / ADV_DATA)' % canada)
    module = [f for f in ('varkel.oct', 'varkel.mex') if os.path.isfile(os.path.join(args.build, f))]
    if not module:
        sys.exit('adversarial: no varkel.oct or varkel.mex in %s (make all)' % args.build)
    wanted = [s for s in args.shapes.split(',') if s]
    unknown = set(wanted) - {s[0] for s in SHAPES}
    if unknown:
        sys.exit('adversarial: no shape %s; the shapes: %s' % (
            ', '.join(sorted(unknown)), ', '.join(s[0] for s in SHAPES)))
    shapes = [s for s in SHAPES if not wanted or s[0] in wanted]
    sizes = [args.mb, 4 * args.mb]

    print('machine: %s' % machine(args.octave))
    print('varkel: %s (Octave takes .oct first); canada.json: %s' % (
        os.path.join(args.build, module[0]), canada))
    print('each decode in a process of its own, at most %g s; time: median of up to 5 runs '
          '(1 run from 1 s on); peak: VmHWM less that of a process that only reads the text'
          % args.timeout)
    print()
    print('%-12s %7s %-10s %10s %4s %9s %8s %9s  %s' % (
        'shape', 'MB', 'decoder', 'time', 'runs', 'canada', 'x canada', 'peak MB', 'outcome'))
    sys.stdout.flush()

    tmp = tempfile.mkdtemp(prefix='varkel-adversarial-')
    results = {}  # (shape, size index, decoder) -> report, with 'mb'
    try:
        for name, _, gen in shapes:
            for si, mb in enumerate(sizes):
                text = gen(int(mb * 2**20))
                text_file = os.path.join(tmp, name + '.json')
                with open(text_file, 'wb') as f:
                    f.write(text)
                mb_text = len(text) / 2**20
                del text
                base = run_process(args, 'none', text_file, canada)
                for dec in DECODERS:
                    if si and (results[name, 0, dec]['status'] or '').startswith('timeout'):
                        r = {'status': 'skipped (timeout at %g MB)' % sizes[0]}
                    else:
                        r = run_process(args, dec, text_file, canada)
                    r['mb'] = mb_text
                    if 'peak_kb' in r and 'peak_kb' in base:
                        r['peak'] = (r['peak_kb'] - base['peak_kb']) / 1024
                    results[name, si, dec] = r
                    print('%-12s %7.2f %-10s %10s %4s %9s %8s %9s  %s' % (
                        name, mb_text, dec, time_cell(r), r.get('runs', ''),
                        ms(r['canada']) if 'canada' in r else '-',
                        ratio_cell(r.get('time'), r.get('canada')),
                        '%.1f' % r['peak'] if 'peak' in r else '-',
                        r['status'] or r.get('outcome', '')))
                    sys.stdout.flush()
                os.remove(text_file)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    # One row per shape: both sizes, x canada and memory per MB of text at
    # each size, and the growth from the smaller to the larger.
    print()
    small, large = ('%g MB' % s for s in sizes)
    head = '%10s %10s %11s %11s %7s' % (small, large, 'x canada', 'MB/MB', 'growth')
    print('%-40s | %-53s | %-53s' % ('', 'varkel', 'jsondecode'))
    print('%-40s | %s | %s' % ('shape', head, head))
    for name, title, _ in shapes:
        cells = []
        for dec in DECODERS:
            a, b = results.get((name, 0, dec)), results.get((name, 1, dec))
            pair = lambda f: '%s/%s' % (f(a), f(b))
            canada_x = pair(lambda r: ratio_cell(r.get('time'), r.get('canada')))
            per_mb = pair(lambda r: ratio_cell(r.get('peak'), r['mb']))
            if a.get('time') is not None and b.get('time') is not None:
                growth = '%.2f' % (b['time'] / a['time'])
            elif a.get('time') is not None and (b['status'] or '').startswith('timeout'):
                growth = '>%.0f' % (args.timeout / a['time'])
            else:
                growth = '-'
            cells.append('%10s %10s %11s %11s %7s' % (
                time_cell(a), time_cell(b), canada_x, per_mb, growth))
        print('%-40s | %s | %s' % (name + ': ' + title, cells[0], cells[1]))
    print('\nx canada: time / canada.json time in the same process (target for varkel: at most 40);'
          '\nMB/MB: peak MB per MB of text; growth: time at %s / time at %s '
          '(target: at most 6)' % (large, small))


if __name__ == '__main__':
    main()
