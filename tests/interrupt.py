#!/usr/bin/env python3
"""Interrupts a long decode in a child interpreter, as Ctrl-C does.

    interrupt.py FOLDER [MB [numbers]]
    interrupt.py FOLDER call

The child (octave-cli, interactive) puts FOLDER on its path, builds a JSON
text of about MB megabytes (default 30) of records, decodes it to the end,
then starts another decode and gets SIGINT a third of the way through it.
Prints one line: how long the finished decode took and its value's release,
how long the interrupt took to bring the prompt back (the values built so
far are released first),
the resident memory after the finished decode and after the interrupted one
(MB), whether the interrupted decode left a value, and whether, after
`clear varkel`, a decode of the text gives as many elements as the finished
one; exits 1 when the child did not come back within 10 s. With "numbers", the text is one array
of numbers with 6 decimals instead, which the module reads in runs.

With "call", the decode is of a number that only str2double reads, with
str2double shadowed by a function that pauses for 60 s; SIGINT comes a
second into the pause. Prints how long the prompt took to come back,
whether a value was left and whether str2double is the built-in again."""

import os
import select
import signal
import subprocess
import sys
import time


def main():
    folder = sys.argv[1]
    call = len(sys.argv) > 2 and sys.argv[2] == 'call'
    mb = float(sys.argv[2]) if len(sys.argv) > 2 and not call else 30
    numbers = sys.argv[3:4] == ['numbers']
    child = subprocess.Popen(
        ['octave-cli', '--no-gui', '--quiet', '--norc', '--no-history', '--interactive'],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, bufsize=0)
    out = b''

    def send(line):
        child.stdin.write(line.encode() + b'\n')

    def wait_for(marker, timeout):
        """When the line that starts with MARKER has come, or None."""
        nonlocal out
        end = time.monotonic() + timeout
        while marker.encode() not in out or b'\n' not in out.split(marker.encode(), 1)[1]:
            left = end - time.monotonic()
            if left <= 0 or not select.select([child.stdout], [], [], left)[0]:
                return None
            chunk = os.read(child.stdout.fileno(), 65536)
            if not chunk:
                return None
            out += chunk
        return time.monotonic()

    def ask(marker, expression, timeout):
        """Prints MARKER and the value of EXPRESSION in the child; returns
        the value and when it came, or (None, None) after TIMEOUT."""
        send("printf('%s %%.6f\\n', %s);" % (marker, expression))
        at = wait_for(marker + ' ', timeout)
        return (float(out.split(marker.encode() + b' ')[1].split()[0]), at) if at else (None, None)

    rss = "sscanf(regexp(fileread('/proc/self/status'), 'VmRSS:\\s*(\\d+)', 'tokens', 'once'){1}, '%d')"
    send("addpath('%s');" % folder)
    if call:
        send("addpath('%s');" % os.path.dirname(os.path.abspath(__file__)))
        ready, _ = ask('READY', '1', 30)
        if ready is None:
            print('interrupt: the child did not start:', out[-500:].decode('latin-1'))
            return 1
        send("v = with_failing('str2double', @() varkel('[1i]'), 'pause(60);');")
        time.sleep(1)
        signal_at = time.monotonic()
        child.send_signal(signal.SIGINT)
        _, back = ask('BACK', '1', 10)
        if back is None:
            child.kill()
            print('interrupt: the prompt did not come back within 10 s')
            return 1
        value, _ = ask('VALUE', "exist('v', 'var')", 10)
        builtin, _ = ask('BUILTIN', "exist('str2double')", 10)
        send('exit')
        child.wait(timeout=30)
        print('interrupt: prompt back %.3f s after the interrupt in str2double; value left %d; '
              'str2double built-in %d' % (back - signal_at, value, builtin == 5))
        return 0
    if numbers:
        send("t = ['[' sprintf('%%.6f,', rand(1, %d)) '0]'];" % int(mb * 2**20 / 9))
    else:
        send("n = %d; r = '{\"id\":%%d,\"name\":\"item%%d\",\"pos\":[%%d.5,2],\"tags\":[\"a\",\"b\"]},';" %
             int(mb * 2**20 / 60))
        send("t = sprintf(r, repmat(1:n, 3, 1)); t = ['[' t(1:end - 1) ']'];")
    # The second of two finished decodes sets the time: the first is slower,
    # as it gets its memory from the system.
    send("v = varkel(t); clear v; tic; v = varkel(t); took = toc; count = numel(v); tic; clear v; freed = toc;")
    done_kb, _ = ask('DONE', rss, 300)
    if done_kb is None:
        print('interrupt: no finished decode within 300 s:', out[-500:].decode('latin-1'))
        return 1
    took, _ = ask('TOOK', 'took', 10)
    freed, _ = ask('FREED', 'freed', 10)
    send("v = varkel(t);")
    time.sleep(took / 3)
    signal_at = time.monotonic()
    child.send_signal(signal.SIGINT)
    back_kb, back = ask('BACK', rss, 10)
    if back_kb is None:
        child.kill()
        print('interrupt: the prompt did not come back within 10 s')
        return 1
    value, _ = ask('VALUE', "exist('v', 'var')", 10)
    send('clear varkel;')
    again, _ = ask('AGAIN', "numel(varkel(t)) == count", 300)
    send('exit')
    child.wait(timeout=30)
    print('interrupt: decode %.3f s, release %.3f s, prompt back %.3f s after the interrupt; resident %.0f MB '
          'after a finished decode, %.0f MB after the interrupted one; value left %d; '
          'whole again after clear varkel %d'
          % (took, freed, back - signal_at, done_kb / 1024, back_kb / 1024, value, again))
    return 0

if __name__ == '__main__':
    sys.exit(main())
