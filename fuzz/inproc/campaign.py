#!/usr/bin/env python3
"""A campaign of the in-process fuzzing target (build/fuzz/varkel_fuzz).

JOBS libFuzzer processes fuzz for SECONDS, sharing one corpus folder
(build/fuzz/corpus or --corpus, kept between campaigns), which each reloads
for what the others found; a process that ends early at a fault is replaced
by a new one. Then the corpus and the seeds are merged down to the inputs
that reach something the others do not, and every fault saved under
fuzz/crashes/ in this campaign (crash-*, slow-*, timeout-*, oom-*, leak-*)
is replayed for its report, and the shortest three of each kind are
minimized to the smallest input that shows the same fault, under the same
options when the fault came with them (the target chooses an input's
options from its hash, which minimizing changes). The figures: executions,
executions per second, coverage, the outcomes without options and under
them, and the slowest decodes, the slowest inputs timed again with the
plain modules of build/, without options and under the input's, against
the 0.1 s that a decode may take. The exit status is 1 when there
was a fault, when a process ended at anything but a fault that it saved
(the interpreter or a module that did not start, say), or when no input
was decoded at all: a campaign that ran nothing proves nothing.

    fuzz/inproc/campaign.py --seconds S [--jobs N]
    fuzz/inproc/campaign.py --replay FILE...   # saved inputs again, full report

A replay decodes under the options that VARKEL_FUZZ_OPTIONS names, such as
"Strict, Lines", which a minimized input's report gives, else under the
input's own.
"""

import argparse
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.join(ROOT, 'build')
TARGET = os.path.join(BUILD, 'fuzz', 'varkel_fuzz')
CRASHES = os.path.join(ROOT, 'fuzz', 'crashes')
# Where the engine runs: what it writes into its working folder (the steps
# of a minimizing among them) stays in the build.
SCRATCH = os.path.join(BUILD, 'fuzz', 'scratch')
# The longest inputs: deep nesting up to the bound takes 10 KB, and its
# decodes take up to 0.2 s each here, where most inputs take a millisecond.
# The jobs of deep inputs are a few (--deep-jobs); the others make inputs of
# up to 1 KB, which reach as much as longer ones at twice the rate.
MAX_LEN = 16384
SHALLOW_LEN = 1024
PLAIN_LIMIT = 0.1  # seconds a decode by either plain module may take

# A full allocation stack in a replay's report; the campaign omits it for
# speed, as the interpreter allocates often.
REPLAY_ASAN = 'malloc_context_size=30'
# The interpreter functions that an input's tail makes fail, and the options
# that the harness decodes an input under besides none.
FUNCTIONS = (b'str2double', b'cell2mat', b'permute')
OPTIONS = ('Unicode', 'Strict', 'Lines')
# The names of a fault's options in the target's report.
UNDER = r' under ((?:%s)(?:, (?:%s))*)$' % ('|'.join(OPTIONS), '|'.join(OPTIONS))


def say(text):
    print('fuzz-cov: ' + text, flush=True)


def engine_flags(args, max_len=MAX_LEN):
    return ['-max_len=%d' % max_len, '-timeout=%d' % args.timeout,
            '-detect_leaks=%d' % args.leaks,
            '-rss_limit_mb=%d' % args.rss_limit_mb,
            '-dict=' + os.path.join(HERE, 'varkel.dict'),
            '-artifact_prefix=' + CRASHES + '/', '-print_final_stats=1']


# The ways the structural scan reads a text, one for each job in turn: the
# processor's fastest and the ones that others have.
SCAN_WAYS = ('avx2', 'sse2', 'portable')


def environment(stats=None, only=None, report=False, asan=None, options=None, scan=None):
    env = dict(os.environ)
    for name in ('LD_PRELOAD', 'VARKEL_FUZZ_STATS', 'VARKEL_FUZZ_ONLY', 'VARKEL_FUZZ_REPORT',
                 'VARKEL_FUZZ_SLOW', 'VARKEL_FUZZ_OPTIONS'):
        env.pop(name, None)
    if scan:
        env['VARKEL_SCAN'] = scan
    if options:
        env['VARKEL_FUZZ_OPTIONS'] = options
    if stats:
        env['VARKEL_FUZZ_STATS'] = stats
        env['VARKEL_FUZZ_SLOW'] = CRASHES
    if only:
        env['VARKEL_FUZZ_ONLY'] = only
    if report:
        env['VARKEL_FUZZ_REPORT'] = '1'
    if asan:
        env['ASAN_OPTIONS'] = asan + (':' + env['ASAN_OPTIONS'] if env.get('ASAN_OPTIONS') else '')
    return env


def artifacts():
    return set(glob.glob(os.path.join(CRASHES, '*-*'))) - set(glob.glob(os.path.join(CRASHES, '*.min')))


def options_of(data):
    """The options that the harness decodes the input DATA under besides
    none, chosen as it chooses them (FNV-1a of the input), and the text that
    it decodes so: the input without the name of a failing function."""
    h = 0xcbf29ce484222325
    for c in data:
        h = ((h ^ c) * 0x100000001b3) & 0xffffffffffffffff
    names = [n for k, n in enumerate(OPTIONS) if (1 + h % 7) >> k & 1]
    nul = data.rfind(b'\0')
    tail = data[nul + 1:]
    failing = nul >= 0 and (tail[:-2] if tail.endswith(b'()') else tail) in FUNCTIONS
    return names, data[:nul] if failing else data


def read_figures(folder):
    """The figures that each process kept: summed, and the slowest inputs."""
    total = collections.Counter()
    outcomes = collections.Counter()
    option_outcomes = collections.Counter()
    slowest = []  # (seconds, module, size, path of the input)
    slowest_reference = 0.0
    for path in glob.glob(os.path.join(folder, '*.txt')):
        pid = os.path.basename(path)[:-4]
        with open(path) as f:
            for line in f:
                key, _, rest = line.rstrip('\n').partition(' ')
                if key in ('inputs', 'failing', 'no_reference', 'no_debian'):
                    total[key] += int(rest)
                elif key == 'seconds':
                    for name, value in zip(('in_tokenizers', 'in_varkel', 'in_mex', 'in_reference',
                                            'in_all'), rest.split(' ')):
                        total[name] += float(value)
                elif key == 'slowest':
                    seconds, module, size = rest.split(' ')
                    if module:
                        slowest.append((float(seconds), module, int(size),
                                        os.path.join(folder, pid + '.slowest')))
                elif key == 'slowest_reference':
                    slowest_reference = max(slowest_reference, float(rest))
                elif key in ('outcome', 'option_outcome'):
                    n, _, name = rest.partition(' ')
                    (outcomes if key == 'outcome' else option_outcomes)[name] += int(n)
    return total, outcomes, option_outcomes, sorted(slowest, reverse=True), slowest_reference


def plain_times(paths):
    """The fastest of three decodes by each plain module of build/, the
    Octave-native function and the MEX module, of each path's input as the
    harness decodes it, without options and under its own (options_of()):
    the slower, in seconds by path."""
    if not paths:
        return {}
    with tempfile.TemporaryDirectory(prefix='varkel-fuzz-') as tmp:
        shutil.copy(os.path.join(BUILD, 'mex', 'varkel.mex'), os.path.join(tmp, 'varkel_mex.mex'))
        listing = os.path.join(tmp, 'paths')
        with open(listing, 'w') as f:
            for k, path in enumerate(paths):
                with open(path, 'rb') as g:
                    names, text = options_of(g.read())
                with open(os.path.join(tmp, '%d.text' % k), 'wb') as g:
                    g.write(text)
                f.write('%s\t%s\t%s\n' % (path, os.path.join(tmp, '%d.text' % k), ','.join(names)))
        # Each line: the input, the text under options, their names.
        expr = ("addpath('%s'); addpath('%s'); lines = strsplit(strtrim(fileread('%s')), \"\\n\"); "
                "for k = 1:numel(lines), p = strsplit(lines{k}, \"\\t\"); o = strsplit(p{3}, ','); "
                "o(2, :) = {true}; w = 0; for run = {{1, {}}, {2, o(:)'}}, "
                "f = fopen(p{run{1}{1}}, 'r'); t = fread(f, Inf, 'uint8=>char')'; fclose(f); "
                "for fn = {'varkel', 'varkel_mex'}, for r = 1:3, s = tic(); "
                "try, evalc('feval(fn{1}, t, run{1}{2}{:});'); catch, end; d(r) = toc(s); end; "
                "w = max(w, min(d)); end; end; printf('%%.6f %%s\\n', w, p{1}); end") % (BUILD, tmp, listing)
        out = subprocess.run(['octave-cli', '--no-gui', '--quiet', '--norc', '--no-history',
                              '--eval', expr], capture_output=True, text=True, env=environment())
    times = {}
    for line in out.stdout.splitlines():
        seconds, _, path = line.partition(' ')
        times[path] = float(seconds)
    return times


def replay_report(path, only=None, options=None):
    """The harness's report of a saved input, decoded under OPTIONS if set
    (names, as VARKEL_FUZZ_OPTIONS takes them): its fault kind (or None),
    the options the fault came with (or None), and the report's text."""
    os.makedirs(SCRATCH, exist_ok=True)
    out = subprocess.run([TARGET, '-runs=1', path], capture_output=True, text=True, cwd=SCRATCH,
                         errors='replace', env=environment(report=True, only=only, asan=REPLAY_ASAN,
                                                           options=options))
    text = out.stderr
    first = re.search(r'^varkel-fuzz: ', text, re.M)  # the outcomes, then any fault
    m = re.search(r'^varkel-fuzz: (tokenizer|number|error|place|printed|differs varkel_mex|'
                  r'differs varkel_reference|differs without options|slow)\b.*$', text, re.M)
    if m:
        under = re.search(UNDER, m.group(0))
        return m.group(1), under and under.group(1), text[first.start():]
    m = re.search(r'^==\d+==ERROR: .*$|^SUMMARY: .*$|runtime error: .*$', text, re.M)
    if m or out.returncode:
        # The decodes under options, if the crash came in them, follow a
        # line that names them.
        under = re.findall(r'^varkel-fuzz: under (.*)$', text[:m.start() if m else len(text)], re.M)
        return 'crash', under[-1] if under else None, text[m.start() if m else 0:]
    return None, None, text


def minimize(path, kind, options, args):
    """libFuzzer's minimizing of a crashing input, keeping to the same kind
    of fault and to its OPTIONS if set; the smallest input goes to PATH.min."""
    small = path + '.min'
    subprocess.run([TARGET, '-minimize_crash=1', '-max_total_time=%d' % args.minimize_seconds,
                    '-timeout=%d' % args.timeout, '-artifact_prefix=' + SCRATCH + '/',
                   '-exact_artifact_path=' + small, path],
                   capture_output=True, cwd=SCRATCH,
                   env=environment(only=kind if kind != 'crash' else None, options=options))
    return small if os.path.exists(small) else None


def campaign(args):
    if not os.path.exists(TARGET):
        sys.exit('fuzz-cov: %s is missing: make fuzz-cov builds it' % TARGET)
    corpus = args.corpus
    seeds = os.path.join(BUILD, 'fuzz', 'seeds')
    logs = os.path.join(BUILD, 'fuzz', 'logs')
    stats = os.path.join(BUILD, 'fuzz', 'stats')
    for d in (logs, stats, SCRATCH):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    os.makedirs(corpus, exist_ok=True)
    os.makedirs(CRASHES, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, 'seeds.py'), seeds, str(MAX_LEN)], check=True)
    before = artifacts()
    say('%d jobs (%d of inputs up to %d bytes, the others up to %d) for %d s, corpus %s (%d inputs)' %
        (args.jobs, min(args.deep_jobs, args.jobs), MAX_LEN, SHALLOW_LEN, args.seconds,
         os.path.relpath(corpus, ROOT), len(os.listdir(corpus))))

    start = time.time()
    deadline = start + args.seconds
    running = {}  # process: (log, slot)
    started = 0
    died = []  # logs of the processes that ended at no fault of their input
    free = list(range(args.jobs))
    while True:
        left = int(deadline - time.time())
        while free and left > 5:
            slot = free.pop(0)
            log = open(os.path.join(logs, 'job-%d.log' % started), 'w')
            max_len = MAX_LEN if slot < args.deep_jobs else SHALLOW_LEN
            cmd = [TARGET] + engine_flags(args, max_len) + ['-max_total_time=%d' % left, corpus, seeds]
            scan = SCAN_WAYS[slot % len(SCAN_WAYS)]
            running[subprocess.Popen(cmd, stdout=log, stderr=log, env=environment(stats=stats, scan=scan),
                                     cwd=logs)] = (log, slot)
            started += 1
        if not running:
            break
        time.sleep(1)
        for p in [p for p in running if p.poll() is not None]:
            log, slot = running.pop(p)
            log.close()
            free.append(slot)
            if p.returncode:
                with open(log.name, errors='replace') as f:
                    if 'Test unit written to' not in f.read():
                        # What killed it would kill its successors too.
                        died.append(log.name)
                        deadline = time.time()
    elapsed = time.time() - start

    total, outcomes, option_outcomes, slowest, slowest_reference = read_figures(stats)
    cov = []
    for log in glob.glob(os.path.join(logs, '*.log')):
        with open(log, errors='replace') as f:
            found = re.findall(r'cov: (\d+) ft: (\d+)', f.read())
        if found:
            cov.append(tuple(map(int, found[-1])))
    merged = corpus.rstrip('/') + '.merged'
    shutil.rmtree(merged, ignore_errors=True)
    os.makedirs(merged)
    # The engine keeps the seeds that it took in memory only: the merge
    # takes them too, so that the corpus holds all that the campaign reached.
    subprocess.run([TARGET, '-merge=1', '-max_len=%d' % MAX_LEN, '-timeout=%d' % args.timeout,
                    '-artifact_prefix=' + SCRATCH + '/', merged, corpus, seeds],
                   capture_output=True, cwd=SCRATCH, env=environment())
    if os.listdir(merged):
        shutil.rmtree(corpus)
        os.rename(merged, corpus)

    say('%d executions in %.0f s with %d jobs (%d processes): %.0f executions/s' %
        (total['inputs'], elapsed, args.jobs, started, total['inputs'] / elapsed))
    if cov:
        say('coverage at the end of the processes: up to %d edges, %d features; corpus %d inputs after merging' %
            (max(c[0] for c in cov), max(c[1] for c in cov), len(os.listdir(corpus))))
    say('%d inputs with a failing interpreter function; the reference left out of %d others, '
        'Debian\'s tokenizer of %d' % (total['failing'], total['no_reference'], total['no_debian']))
    if total['in_all']:
        say('time per input %.2f ms: tokenizers %.0f %%, varkel %.0f %%, varkel_mex %.0f %%, '
            'varkel_reference %.0f %%' % (1000 * total['in_all'] / total['inputs'],
                                          *(100 * total[k] / total['in_all'] for k in
                                            ('in_tokenizers', 'in_varkel', 'in_mex', 'in_reference'))))
    say('outcomes (varkel): ' + ', '.join('%s %d' % o for o in outcomes.most_common()))
    common = option_outcomes.most_common(16)
    say('outcomes under options (varkel), a strict fault without its place: ' +
        ', '.join('%s %d' % o for o in common) +
        (', and %d more kinds' % (len(option_outcomes) - len(common)) if len(option_outcomes) > len(common) else ''))
    faults = sorted(artifacts() - before)
    slow_saved = [p for p in faults if os.path.basename(p).startswith('slow-')]
    plain = plain_times([s[3] for s in slowest[:10] if os.path.exists(s[3])] + slow_saved)
    if slowest:
        seconds, module, size, _ = slowest[0]
        say('slowest decode under the sanitizers: %.3f s by %s, %d bytes; slowest by the reference %.3f s' %
            (seconds, module, size, slowest_reference))
    if plain:
        path, worst = max(plain.items(), key=lambda kv: kv[1])
        say('the %d slowest inputs with the plain modules: at most %.4f s (%d bytes), %s the limit of %.1f s' %
            (len(plain), worst, os.path.getsize(path), 'over' if worst > PLAIN_LIMIT else 'under', PLAIN_LIMIT))
        for path, seconds in plain.items():
            if seconds > PLAIN_LIMIT and path not in slow_saved:
                # slow with the plain modules, if not past the sanitized limit
                keep = os.path.join(CRASHES, 'slow-plain-' + os.path.basename(path).split('.')[0])
                shutil.copy(path, keep)
                faults.append(keep)
                plain[keep] = seconds

    by_kind = collections.defaultdict(list)
    for path in faults:
        if os.path.basename(path).startswith('slow-plain-'):
            kind, options, report = 'slow with the plain modules', None, ''
        else:
            kind, options, report = replay_report(path)
        by_kind[kind or 'not reproduced'].append((os.path.getsize(path), path, options, report))
    for kind, found in sorted(by_kind.items()):
        found.sort()
        small_ok = kind not in ('not reproduced', 'slow with the plain modules')
        say('FAULT %s: %d inputs saved%s' % (kind, len(found), ', the %d shortest minimized' % min(3, len(found))
                                             if small_ok else ''))
        for size, path, options, report in found[:3]:
            small = minimize(path, kind, options, args) if small_ok else None
            where = '%s (%d bytes)' % (os.path.relpath(path, ROOT), size)
            if small:
                where += ', minimized to %s (%d bytes)' % (os.path.relpath(small, ROOT), os.path.getsize(small))
                if options:
                    where += ' under %s (VARKEL_FUZZ_OPTIONS=\'%s\' to replay it)' % (options, options)
                report = replay_report(small, kind if kind != 'crash' else None, options)[2]
            if path in plain:
                where += ', %.3f s with the plain modules' % plain[path]
            say('  ' + where)
            print('    ' + '\n    '.join(report.strip().splitlines()[:24]))
    for log in died:
        with open(log, errors='replace') as f:
            tail = f.read().strip().splitlines()[-12:]
        say('FAULT a process ended at no saved input: %s' % os.path.relpath(log, ROOT))
        print('    ' + '\n    '.join(tail))
    if not total['inputs']:
        say('FAULT no input was decoded')
    if faults or died or not total['inputs']:
        return 1
    say('no faults')
    return 0


def replay(args):
    status = 0
    for path in args.replay:
        kind, _, report = replay_report(path, options=os.environ.get('VARKEL_FUZZ_OPTIONS'))
        print(report.rstrip())
        if kind:
            status = 1
    return status


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--seconds', type=int, default=60)
    p.add_argument('--jobs', type=int, default=min(6, os.cpu_count()))
    p.add_argument('--corpus', default=os.path.join(BUILD, 'fuzz', 'corpus'),
                   help='the corpus folder, kept between campaigns (default: build/fuzz/corpus)')
    p.add_argument('--deep-jobs', type=int, default=1,
                   help='jobs that make inputs of up to %d bytes' % MAX_LEN)
    p.add_argument('--timeout', type=int, default=25, help='seconds per input, all checks together')
    p.add_argument('--rss-limit-mb', type=int, default=4096)
    p.add_argument('--minimize-seconds', type=int, default=60)
    p.add_argument('--leaks', action='store_true',
                   help='look for leaks after inputs that allocate more than they free, '
                   'the first 1000 of each process')
    p.add_argument('--replay', nargs='+', metavar='FILE')
    args = p.parse_args()
    return replay(args) if args.replay else campaign(args)


if __name__ == '__main__':
    sys.exit(main())
