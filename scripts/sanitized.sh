#!/usr/bin/env bash
# Runs a command (octave-cli) with the sanitizer runtimes that the module of
# `make sanitize` needs. The interpreter itself is not instrumented, so the
# runtimes must be preloaded to come first; options that the caller has in
# ASAN_OPTIONS or UBSAN_OPTIONS are appended and so take precedence.
#
# detect_leaks=0           the interpreter never frees much of what it holds at
#                          exit and is not instrumented; leaks of the module
#                          are measured by `make soak` instead.
# halt_on_error=1          the first report ends the process, so that a
#                          campaign sees it as a crash of the current input.
# allow_user_segv_handler=0  the interpreter installs its own SIGSEGV handler,
#                          which would hide the sanitizer's report.
# malloc_context_size=0    no stack is recorded for each allocation: the
#                          interpreter allocates so often that recording makes
#                          it 3x slower; the report still shows the faulting
#                          access. `fuzz/fuzz.py --replay` raises it for a
#                          full report of a saved input.
# print_stacktrace=1       a stack for every undefined-behaviour report.
set -eu
cxx=${CXX:-g++}
asan=$("$cxx" -print-file-name=libasan.so)
ubsan=$("$cxx" -print-file-name=libubsan.so)
for lib in "$asan" "$ubsan"; do
  if [ ! -e "$lib" ]; then
    echo "Sanitizer runtime $lib not found (it comes with $cxx)." >&2
    exit 1
  fi
done
# AddressSanitizer's red zones make the module's stack frames several times
# larger, so the nesting bound, measured for the plain build in the default
# 8 MB stack, needs a larger stack here.
ulimit -s 524288
export LD_PRELOAD="$asan $ubsan${LD_PRELOAD:+ $LD_PRELOAD}"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:allow_user_segv_handler=0:malloc_context_size=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec "$@"
