#!/usr/bin/env python3
"""Line and branch coverage of src/ from the test suite and, separately, from
the fuzzing corpus, with the builds of build/coverage (scripts/coverage.mk):

- the suite: tests/run_tests.m against build/coverage, and the two
  comparison programs that it runs, with the same arguments;
- the corpus: every input of CORPUS through the fuzzing target, once.

Counts are zeroed before each. gcovr reads the counts of each module's
build and of the programs apart, which are merged (see merge) into
build/coverage/NAME.json, and writes an HTML page per file from them
(build/coverage/NAME/index.html), for each of suite and corpus; the table
printed gives, per file of src/, the
lines and branches reached by each and by either, and
build/coverage/unreached.txt lists the lines that neither reaches and the
lines holding a branch that neither takes, with their text. Branches that
the compiler adds for exceptions are left out, and so are those of lines
with no code of their own.

    scripts/coverage.py [--corpus DIR]
"""

import argparse
import glob
import json
import os
import resource
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COV = os.path.join(ROOT, 'build', 'coverage')
OCTAVE = ['octave-cli', '--no-gui', '--quiet', '--norc', '--no-history']


def zero_counts():
    for f in glob.glob(os.path.join(COV, '**', '*.gcda'), recursive=True):
        os.remove(f)


def large_stack():
    # The unoptimized modules take more stack per level of nesting than the
    # plain build, whose bound the suite's deepest texts test.
    resource.setrlimit(resource.RLIMIT_STACK, (512 << 20, resource.getrlimit(resource.RLIMIT_STACK)[1]))


def run(cmd, **kw):
    print('coverage: ' + ' '.join(cmd if len(' '.join(cmd)) < 200 else cmd[:3] + ['...']), flush=True)
    return subprocess.run(cmd, cwd=ROOT, preexec_fn=large_stack, **kw).returncode


# The builds whose objects are reported apart and then merged: each
# module's own, and the programs'.
BUILDS = ['obj/oct', 'obj/mex', 'obj/ref', 'obj/test']


def gcovr_of(folder, out):
    subprocess.run(['gcovr', '--root', ROOT, '--filter', os.path.join(ROOT, 'src') + '/',
                    '--exclude-throw-branches', '--exclude-unreachable-branches',
                    '--json', out, folder], check=True, cwd=ROOT)
    with open(out) as f:
        return json.load(f)


def merge(reports):
    """The builds' counts together. Every build compiles the whole
    converter, and gcov marks the branches that exceptions take only in
    code that ran: a function that one build never runs (the shortcuts in
    the reference) would add cleanup branches that look untaken. So a
    line's branches are those of the builds that ran it."""
    files = {}
    for report in reports:
        for entry in report['files']:
            f = files.setdefault(entry['file'], {'file': entry['file'], 'functions': {}, 'lines': {}})
            for fn in entry['functions']:
                g = f['functions'].setdefault(fn['name'], dict(fn, execution_count=0))
                g['execution_count'] += fn['execution_count']
            for line in entry['lines']:
                n = line['line_number']
                m = f['lines'].get(n)
                if m is None:
                    f['lines'][n] = m = dict(line, count=0, branches=[])
                m['gcovr/noncode'] = m['gcovr/noncode'] and line['gcovr/noncode']
                if line['count'] == 0:
                    if m['count'] == 0 and len(line['branches']) > len(m['branches']):
                        m['branches'] = [dict(b) for b in line['branches']]
                    continue
                if m['count'] == 0:
                    m['branches'] = []
                m['count'] += line['count']
                for k, b in enumerate(line['branches']):
                    if k < len(m['branches']):
                        m['branches'][k]['count'] += b['count']
                    else:
                        m['branches'].append(dict(b))
    return {'gcovr/format_version': reports[0]['gcovr/format_version'] if reports else '0.3',
            'files': [{'file': f['file'], 'functions': list(f['functions'].values()),
                       'lines': [f['lines'][n] for n in sorted(f['lines'])]}
                      for f in sorted(files.values(), key=lambda f: f['file'])]}


def gcovr(name):
    """The report of the counts so far: NAME.json and NAME/index.html."""
    reports = []
    for b in BUILDS:
        if os.path.isdir(os.path.join(COV, b)):
            reports.append(gcovr_of(os.path.join(COV, b), os.path.join(COV, name + '.part.json')))
    os.remove(os.path.join(COV, name + '.part.json'))
    merged = merge(reports)
    with open(os.path.join(COV, name + '.json'), 'w') as f:
        json.dump(merged, f)
    html = os.path.join(COV, name)
    shutil.rmtree(html, ignore_errors=True)
    os.makedirs(html)
    subprocess.run(['gcovr', '--root', ROOT, '-a', os.path.join(COV, name + '.json'),
                    '--html-details', os.path.join(html, 'index.html')], check=True, cwd=ROOT)
    return {entry['file']: entry['lines'] for entry in merged['files']}


def suite():
    zero_counts()
    status = run(OCTAVE + ['--eval', "addpath('%s/tests'); exit(run_tests('%s'))" % (ROOT, COV)])
    batch = subprocess.run([sys.executable, 'tests/tokenizer/batch.py', '-', '20000', '1'],
                           cwd=ROOT, capture_output=True, check=True).stdout
    status |= subprocess.run([os.path.join(COV, 'tokenizer_compare'), '--max-walk', '1e7', '-b', '-',
                              'data/bench', 'data/jsonchecker'], cwd=ROOT, input=batch).returncode
    status |= run([os.path.join(COV, 'numbers_compare'), '200000', '1'])
    if status:
        print('coverage: the suite failed with the coverage build; the figures are what it reached')
    return gcovr('suite')


def corpus(folder):
    zero_counts()
    env = dict(os.environ, VARKEL_FUZZ_ONLY='none')
    run([os.path.join(COV, 'replay', 'varkel_replay'), folder], env=env)
    return gcovr('corpus')


def counts(lines, also=None):
    """Lines with code and those reached, branches and those taken; with
    ALSO, what either reaches."""
    other = {l['line_number']: l for l in also} if also else {}
    n = hit = nb = taken = 0
    for l in lines:
        if l.get('gcovr/noncode'):
            continue
        o = other.get(l['line_number'])
        n += 1
        hit += l['count'] > 0 or (o is not None and o['count'] > 0)
        for k, b in enumerate(l['branches']):
            nb += 1
            taken += b['count'] > 0 or (o is not None and k < len(o['branches']) and o['branches'][k]['count'] > 0)
    return n, hit, nb, taken


def pct(a, b):
    return '%5.1f%%' % (100.0 * a / b) if b else '    - '


def unreached(suite_files, corpus_files, out):
    with open(out, 'w') as f:
        for name in sorted(set(suite_files) | set(corpus_files)):
            a = {l['line_number']: l for l in suite_files.get(name, [])}
            b = {l['line_number']: l for l in corpus_files.get(name, [])}
            with open(os.path.join(ROOT, name), errors='replace') as src:
                text = src.read().split('\n')
            rows = []
            for n in sorted(set(a) | set(b)):
                la, lb = a.get(n), b.get(n)
                lines = [l for l in (la, lb) if l and not l.get('gcovr/noncode')]
                if not lines:
                    continue
                if not any(l['count'] for l in lines):
                    rows.append('%5d  line     %s' % (n, text[n - 1].strip()))
                    continue
                branches = max(len(l['branches']) for l in lines)
                missed = [k for k in range(branches)
                          if not any(k < len(l['branches']) and l['branches'][k]['count'] for l in lines)]
                if missed:
                    rows.append('%5d  branch %s of %d  %s' % (n, ','.join(str(k) for k in missed), branches,
                                                             text[n - 1].strip()))
            if rows:
                f.write('%s\n%s\n\n' % (name, '\n'.join(rows)))


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--corpus', default=os.path.join(ROOT, 'build', 'fuzz', 'corpus'))
    args = p.parse_args()
    s = suite()
    have_corpus = os.path.isdir(args.corpus) and os.listdir(args.corpus)
    if have_corpus:
        c = corpus(args.corpus)
    else:
        print('coverage: no corpus in %s (make fuzz-cov leaves one): the suite alone' % args.corpus)
        c = {}
    print('\n%-26s %-22s %-22s %-22s' % ('', 'suite', 'corpus', 'either'))
    print('%-26s %s' % ('file', '  lines    branches    ' * 3))
    total = [[0] * 4 for _ in range(3)]
    for name in sorted(set(s) | set(c)):
        rows = [counts(s.get(name, [])), counts(c.get(name, [])), counts(s.get(name, []), c.get(name, []))]
        cells = []
        for k, (n, hit, nb, taken) in enumerate(rows):
            total[k] = [t + v for t, v in zip(total[k], (n, hit, nb, taken))]
            cells.append('%s  %s   ' % (pct(hit, n), pct(taken, nb)) + ' ' * 6)
        print('%-26s %s' % (os.path.relpath(name, 'src'), ''.join(cells)))
    print('%-26s %s' % ('total', ''.join('%s  %s   ' % (pct(t[1], t[0]), pct(t[3], t[2])) + ' ' * 6
                                         for t in total)))
    print('%-26s %s' % ('', ''.join('%5d lines %5d br.    ' % (t[0], t[2]) for t in total[:1])))
    out = os.path.join(COV, 'unreached.txt')
    unreached(s, c, out)
    print('\ncoverage: what neither reaches: %s; per file: %s/{suite,corpus}/index.html' %
          (os.path.relpath(out, ROOT), os.path.relpath(COV, ROOT)))


if __name__ == '__main__':
    main()
