#!/usr/bin/env bash
# Runs a command (octave-cli) with the sanitizer runtimes that the module of
# `make sanitize` needs, or, after --thread, ThreadSanitizer's, which the
# module of `make tsan` needs. The interpreter itself is not instrumented, so
# the runtimes must be preloaded to come first; options that the caller has
# in ASAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS are appended and so take
# precedence.
#
# detect_leaks=0           the interpreter never frees much of what it holds at
#                          exit and is not instrumented; leaks of the module
#                          are measured by `make soak` instead.
# halt_on_error=1          the first report ends the process, so that a
#                          campaign sees it as a crash of the current input,
#                          and a test run fails (ThreadSanitizer's with exit
#                          status 66, whatever the tests would have given).
# allow_user_segv_handler=0  the interpreter installs its own SIGSEGV handler,
#                          which would hide the sanitizer's report.
# malloc_context_size=0    no stack is recorded for each allocation: the
#                          interpreter allocates so often that recording makes
#                          it 3x slower; the report still shows the faulting
#                          access. `fuzz/fuzz.py --replay` raises it for a
#                          full report of a saved input.
# print_stacktrace=1       a stack for every undefined-behaviour report.
# suppressions             scripts/tsan.supp: reports within the interpreter's
#                          own code, each with why it is not the module's.
set -eu
cxx=${CXX:-g++}
runtimes="asan ubsan"
if [ "${1-}" = --thread ]; then
  shift
  runtimes=tsan
fi
preload=
for runtime in $runtimes; do
  lib=$("$cxx" -print-file-name=lib$runtime.so)
  if [ ! -e "$lib" ]; then
    echo "Sanitizer runtime $lib not found (it comes with $cxx)." >&2
    exit 1
  fi
  preload="$preload$lib "
done
export LD_PRELOAD="$preload${LD_PRELOAD:-}"
if [ "$runtimes" = tsan ]; then
  export TSAN_OPTIONS="halt_on_error=1:exitcode=66:suppressions=$(cd "$(dirname "$0")" && pwd)/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
  exec "$@"
fi
# AddressSanitizer's red zones make the module's stack frames several times
# larger, so the nesting bound, measured for the plain build in the default
# 8 MB stack, needs a larger stack here.
ulimit -s 524288
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:allow_user_segv_handler=0:malloc_context_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec "$@"
