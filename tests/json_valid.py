"""Whether each text is JSON as Python's json module reads it when kept from
NaN and Infinity: reads records of a decimal length, a newline and that many
bytes from standard input, and writes one line per record: 1 valid, 0 not,
- where Python cannot tell (nesting past its recursion limit, numbers past
its digit limit)."""
import json
import sys


class NotJson(Exception):
    pass


def no_constant(name):
    raise NotJson(name)


def verdict(data):
    try:
        json.loads(data.decode('latin-1'), parse_constant=no_constant)
        return '1'
    except (json.JSONDecodeError, NotJson):
        return '0'
    except (RecursionError, ValueError):
        return '-'


def main():
    raw = sys.stdin.buffer.read()
    out = []
    at = 0
    while at < len(raw):
        eol = raw.index(b'\n', at)
        n = int(raw[at:eol])
        out.append(verdict(raw[eol + 1:eol + 1 + n]))
        at = eol + 1 + n
    sys.stdout.write('\n'.join(out) + '\n')


main()
