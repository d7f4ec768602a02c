"""Writes COUNT texts of the fuzzing campaign's generator, the same as
gen.Generator(SEED).batch(COUNT), as a length-prefixed batch to OUT ("-" for
standard output), one text at a time.

    python3 tests/tokenizer/batch.py OUT COUNT [SEED]

Without SEED, the clock's seconds; the seed goes to standard error.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fuzz'))
import gen  # noqa: E402


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    out, count = argv[1], int(argv[2])
    seed = int(argv[3]) if len(argv) == 4 else int(time.time())
    print(f'batch.py: {count} texts from seed {seed}', file=sys.stderr)
    g = gen.Generator(seed)
    gen.write_batch('/dev/stdout' if out == '-' else out, (g.one() for _ in range(count)))


if __name__ == '__main__':
    main(sys.argv)
