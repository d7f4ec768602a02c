#!/usr/bin/env python3
"""Fuzzing campaign for the sanitizer build of the module (`make sanitize`).

Workers generate batches of texts (fuzz/gen.py) and hand each batch to an
interpreter running fuzz/fuzz_driver.m under scripts/sanitized.sh. The driver
prints the number of each text before decoding it, so a crash (the process
ends before "done") or a hang (no new number within --timeout seconds)
belongs to the last number printed; texts after it go to a new process.
Every text must end in a value or one of the module's own errors, print only
the module's own notices, and give the same outcome in the Octave-native
function, the MEX module and varkel_reference; and so again under one set of
options, chosen for each batch among the seven sets of "Unicode", "Strict"
and "Lines", where a strict decode's verdict must also be Python's json
module's (see fuzz_driver.m). The workers take turns at 1, 2, 3 and 8
threads, every array of more than three elements split into slices of two
or three on more than one (VARKEL_SPLIT_ALL), so that each slice boundary
meets every kind of text. Each distinct fault is saved under
fuzz/crashes/, its file named with the options and the failing function it
came with, minimized under them, and reported; the exit status is 1 when
there was one. The slowest text of the campaign, and the one that a module
took longest to decode, are kept whole under build/fuzz/, to time again.

    fuzz/fuzz.py --seconds 600 [--workers N] [--seed S]
    fuzz/fuzz.py --replay FILE... [--failing F] [--options O] [--threads N]  # saved texts again, full report
"""

import argparse
import collections
import concurrent.futures
import hashlib
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import gen

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CRASHES = os.path.join(ROOT, 'fuzz', 'crashes')
SLOWEST = os.path.join(ROOT, 'build', 'fuzz')
STARTUP = 60  # seconds an interpreter may take to reach the first text


# Interpreter functions that the module calls; one batch in ten runs with one
# of them failing, for the module's error paths.
FAILING = ['str2double', 'cell2mat', 'permute']
# The sets of options, one of which each batch's texts are decoded under
# besides none.
OPTION_SETS = ['Unicode', 'Strict', 'Lines', 'Unicode,Strict', 'Unicode,Lines', 'Strict,Lines',
               'Unicode,Strict,Lines']
# The thread counts that the workers decode at, in turns.
THREADS = [1, 2, 3, 8]


def threads_env(threads, env=None):
    """The environment of an interpreter that decodes at THREADS threads."""
    env = dict(env or os.environ)
    env['VARKEL_THREADS'] = str(threads)
    env.pop('VARKEL_SPLIT_ALL', None)
    if threads > 1:
        env['VARKEL_SPLIT_ALL'] = '1'
    return env


def command(batch, reference, failing, options, folder):
    """The interpreter that decodes BATCH, with the MEX module copied into
    FOLDER as varkel_mex, so that it sits beside the Octave-native varkel."""
    build = os.path.join(ROOT, 'build', 'sanitize')
    shutil.copy(os.path.join(build, 'mex', 'varkel.mex'), os.path.join(folder, 'varkel_mex.mex'))
    expr = ("addpath('{0}/mex'); addpath('{1}'); addpath('{0}'); addpath('{2}/tests'); "
            "addpath('{2}/fuzz'); fuzz_driver('{3}', {4}, '{5}', '{6}')").format(
                build, folder, ROOT, batch, 'true' if reference else 'false', failing, options)
    return [os.path.join(ROOT, 'scripts', 'sanitized.sh'), 'octave-cli',
            '--no-gui', '--quiet', '--norc', '--no-history', '--eval', expr]


def crash_signature(report, status):
    """Names a crash by its kind and the module's function nearest to it, so
    that minimizing keeps to the same fault."""
    where = re.search(r'#\d+ 0x[0-9a-f]+ in (\S+) \S*src/utils', report)
    where = ' in ' + where.group(1) if where else ''
    m = re.search(r'ERROR: AddressSanitizer: ([\w-]+)', report)
    if m:
        return 'crash ' + m.group(1) + where
    m = re.search(r'runtime error: (.*)', report)
    if m:
        return 'crash undefined behaviour: ' + re.sub(r'-?\d+', 'N', m.group(1)) + where
    if status < 0:
        return 'crash signal %s%s' % (signal.Signals(-status).name, where)
    return 'crash exit status %d%s' % (status, where)


class Result:
    def __init__(self):
        self.done = 0          # texts that finished (crashed or hung ones included)
        self.finished = False  # the driver reached the end of the batch
        self.faults = []       # (index from 0, signature, detail)
        self.outcomes = collections.Counter()
        self.option_outcomes = collections.Counter()
        self.slowest = (0.0, -1)  # (seconds, index from 0), all three decodes
        self.slowest_module = (0.0, -1)  # the same, the slower module's decode alone


def run_batch(inputs, reference=True, timeout=20.0, deadline=None, env=None, failing='', options='', threads=1):
    """Decodes INPUTS in one interpreter at THREADS threads, with the
    interpreter function FAILING failing if set, and again under OPTIONS if
    set; stops early at a crash, a hang or DEADLINE (texts after the stop
    are not run)."""
    res = Result()
    with tempfile.TemporaryDirectory(prefix='varkel-fuzz-') as tmp:
        batch = os.path.join(tmp, 'batch.bin')
        gen.write_batch(batch, inputs)
        with open(os.path.join(tmp, 'stderr'), 'w+b') as err:
            proc = subprocess.Popen(command(batch, reference, failing, options, tmp), stdout=subprocess.PIPE,
                                    stderr=err, stdin=subprocess.DEVNULL,
                                    start_new_session=True, env=threads_env(threads, env))
            current, started = 0, time.monotonic()
            buf = b''
            killed = None
            while True:
                now = time.monotonic()
                limit = timeout if current else STARTUP
                if now - started > limit:
                    killed = 'hang'
                elif deadline is not None and time.time() > deadline:
                    killed = 'deadline'
                if killed:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
                    break
                ready, _, _ = select.select([proc.stdout], [], [], 0.2)
                if not ready:
                    continue
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    proc.wait()
                    break
                buf += chunk
                *lines, buf = buf.split(b'\n')
                for line in lines:
                    text = line.decode('latin-1')
                    if text.isdigit() or text.startswith('done '):
                        now = time.monotonic()
                        if current:
                            res.slowest = max(res.slowest, (now - started, current - 1))
                        if text.startswith('done '):
                            res.finished = True
                        else:
                            current, started = int(text), now
                    elif text.startswith('F '):
                        # What follows " | " is no part of the fault's signature.
                        _, k, kind, detail = (text.split(' ', 3) + [''])[:4]
                        res.faults.append((int(k) - 1, kind + ' ' + detail.split(' | ')[0], detail))
                    elif text.startswith('= '):
                        res.outcomes[text[2:]] += 1
                    elif text.startswith('o '):
                        res.option_outcomes[text[2:]] += 1
                    elif text.startswith('t '):
                        res.slowest_module = max(res.slowest_module, (float(text[2:]), current - 1))
            proc.stdout.close()
            if res.finished:
                res.done = len(inputs)
            elif killed == 'deadline':
                res.done = max(current - 1, 0)
            else:
                res.done = current
                err.seek(0)
                report = err.read().decode('latin-1')
                if killed == 'hang':
                    sig = 'hang'
                    detail = 'no result within %g s' % timeout
                else:
                    sig = crash_signature(report, proc.returncode)
                    # the report's headline and the stack below it
                    m = re.search(r'^.*(ERROR: |runtime error: ).*$', report, re.M)
                    detail = '\n'.join(report[m.start() if m else 0:].split('\n')[:16])
                if current:
                    res.faults.append((current - 1, sig, detail))
                else:
                    raise RuntimeError('the interpreter did not start: ' + report[-2000:])
    return res


def worker(wid, seed, deadline, batch_size, reference, timeout):
    g = gen.Generator(seed * 1000 + wid)
    threads = THREADS[wid % len(THREADS)]
    count, faults, outcomes, option_outcomes = 0, [], collections.Counter(), collections.Counter()
    slowest = (0.0, b'')
    slowest_module = (0.0, b'')
    while time.time() < deadline:
        inputs = g.batch(batch_size)
        failing = g.r.choice(FAILING) if g.r.random() < 0.1 else ''
        options = g.r.choice(OPTION_SETS)
        i = 0
        while i < len(inputs) and time.time() < deadline:
            res = run_batch(inputs[i:], reference, timeout, deadline, failing=failing, options=options,
                            threads=threads)
            count += res.done
            outcomes.update(res.outcomes)
            option_outcomes.update(res.option_outcomes)
            if res.slowest[0] > slowest[0]:
                slowest = (res.slowest[0], inputs[i + res.slowest[1]])
            if res.slowest_module[0] > slowest_module[0]:
                slowest_module = (res.slowest_module[0], inputs[i + res.slowest_module[1]])
            for k, sig, detail in res.faults:
                faults.append((sig, failing, options, threads, detail, inputs[i + k]))
            i += res.done
    return count, faults, outcomes, option_outcomes, slowest, slowest_module


def first_reproducing(cands, sig, failing, options, threads, reference, timeout):
    """Index of the first candidate that shows fault SIG, or None."""
    start = 0
    while start < len(cands):
        res = run_batch(cands[start:], reference, timeout, failing=failing, options=options, threads=threads)
        for k, s, _ in res.faults:
            if s == sig:
                return start + k
        if res.finished:
            return None
        start += res.done
    return None


def minimize(data, sig, failing, options, threads, reference, timeout, budget):
    """Delta debugging over bytes: each round tests every chunk and every
    complement in one interpreter, keeping the first that still fails."""
    end = time.time() + budget
    n = 2
    while len(data) >= 2 and time.time() < end:
        size = -(-len(data) // n)
        chunks = [data[i:i + size] for i in range(0, len(data), size)]
        cands = chunks + [data[:i] + data[i + size:] for i in range(0, len(data), size)]
        k = first_reproducing(cands, sig, failing, options, threads, reference, timeout)
        if k is None:
            if size == 1:
                break
            n = min(len(data), 2 * n)
        elif k < len(chunks):
            data, n = chunks[k], 2
        else:
            data, n = cands[k], max(n - 1, 2)
    return data


def slug(sig):
    return re.sub(r'[^A-Za-z0-9]+', '-', sig)[:60].strip('-')


def campaign(args):
    start = time.time()
    deadline = start + args.seconds
    with concurrent.futures.ProcessPoolExecutor(args.workers) as pool:
        jobs = [pool.submit(worker, w, args.seed, deadline, args.batch, args.reference,
                            args.timeout) for w in range(args.workers)]
        results = [j.result() for j in jobs]
    elapsed = time.time() - start
    count = sum(r[0] for r in results)
    outcomes = sum((r[2] for r in results), collections.Counter())
    option_outcomes = sum((r[3] for r in results), collections.Counter())
    slowest = max(r[4] for r in results)
    slowest_module = max(r[5] for r in results)
    print('fuzz: %d inputs in %.0f s with %d workers: %.0f inputs/s' %
          (count, elapsed, args.workers, count / elapsed))
    print('fuzz: outcomes: ' + ', '.join('%s %d' % (o, n) for o, n in outcomes.most_common()))
    common = option_outcomes.most_common(16)
    print('fuzz: outcomes under options, a strict fault without its place: ' +
          ', '.join('%s %d' % o for o in common) +
          (', and %d more kinds' % (len(option_outcomes) - len(common))
           if len(option_outcomes) > len(common) else ''))
    os.makedirs(SLOWEST, exist_ok=True)
    for what, (seconds, data), name, form in (
            ('slowest input', slowest, 'slowest.json', '%.1f s with the reference'),
            ('slowest decode by a module', slowest_module, 'slowest-module.json', '%.2f s')):
        path = os.path.join(SLOWEST, name)
        with open(path, 'wb') as f:
            f.write(data)
        print('fuzz: %s %s: %r, %d bytes, saved in %s' %
              (what, form % seconds, data[:80], len(data), os.path.relpath(path, ROOT)))

    # one saved and minimized text per fault, the shortest seen
    # A fault that came with options keeps them; one that shows without
    # them (a crash among them, when the process ended before it said in
    # which decode) keeps those of its shortest text, and so does a thread
    # count.
    seen = {}
    for sig, failing, options, threads, detail, data in (f for r in results for f in r[1]):
        first = seen.setdefault((sig, failing), [detail, data, options, threads, 0])
        first[4] += 1
        if len(data) < len(first[1]):
            first[:4] = detail, data, options, threads
    if not seen:
        print('fuzz: no faults')
        return 0
    os.makedirs(CRASHES, exist_ok=True)
    for (sig, failing), (detail, data, options, threads, count) in seen.items():
        name = '%s-%s-t%d-%s' % (slug(sig + (' ' + failing if failing else '')), options.replace(',', '-'),
                                 threads, hashlib.sha1(data).hexdigest()[:10])
        with open(os.path.join(CRASHES, name + '.json'), 'wb') as f:
            f.write(data)
        small = minimize(data, sig, failing, options, threads, args.reference, args.timeout,
                         args.minimize_seconds)
        with open(os.path.join(CRASHES, name + '.min.json'), 'wb') as f:
            f.write(small)
        print('fuzz: FAULT %s%s (%d inputs)\n  saved  fuzz/crashes/%s.json (%d bytes), to replay with '
              '--options %s --threads %d%s\n  minimized to %d bytes: %r\n  %s' %
              (sig, ' with %s failing' % failing if failing else '', count, name, len(data), options,
               threads, ' --failing ' + failing if failing else '', len(small), small[:200],
               detail.strip().replace('\n', '\n  ')))
    return 1


def replay(args):
    env = dict(os.environ)
    # A full allocation stack for the report, which the campaign omits for speed.
    env['ASAN_OPTIONS'] = 'malloc_context_size=30' + (':' + env['ASAN_OPTIONS']
                                                      if env.get('ASAN_OPTIONS') else '')
    status = 0
    for path in args.replay:
        with open(path, 'rb') as f:
            data = f.read()
        res = run_batch([data], args.reference, args.timeout, env=env, failing=args.failing,
                        options=args.options, threads=args.threads)
        if res.faults:
            status = 1
            for _, sig, detail in res.faults:
                print('%s: %s\n%s' % (path, sig, detail))
        else:
            print('%s: %s' % (path, ', '.join(list(res.outcomes) + list(res.option_outcomes))))
    return status


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--seconds', type=float, default=60)
    p.add_argument('--workers', type=int, default=os.cpu_count())
    p.add_argument('--seed', type=int, default=None, help='default: the time')
    p.add_argument('--batch', type=int, default=500, help='texts per interpreter')
    p.add_argument('--timeout', type=float, default=20, help='seconds per text')
    p.add_argument('--minimize-seconds', type=float, default=300)
    p.add_argument('--no-reference', dest='reference', action='store_false',
                   help='do not compare with varkel_reference')
    p.add_argument('--replay', nargs='+', metavar='FILE')
    p.add_argument('--failing', default='', choices=[''] + FAILING,
                   help='with --replay: the interpreter function that fails')
    p.add_argument('--options', default='', choices=[''] + OPTION_SETS,
                   help='with --replay: the options that each text is decoded under besides none')
    p.add_argument('--threads', type=int, default=1, choices=THREADS,
                   help='with --replay: the threads that the texts are decoded at')
    args = p.parse_args()
    if args.seed is None:
        args.seed = int(time.time())
    if args.replay:
        return replay(args)
    print('fuzz: seed %d' % args.seed)
    return campaign(args)


if __name__ == '__main__':
    sys.exit(main())
