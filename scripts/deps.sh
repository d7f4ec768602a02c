#!/usr/bin/env bash
# Installs what building and testing the module needs, when it is missing;
# with the argument "bench", also what the benchmark needs, with "fuzz" what
# the in-process fuzzing target needs, with "coverage" what the coverage
# report needs. With "fresh", only what `make test-fresh` needs on the
# machine that runs it, which builds and tests everything else inside the
# roots it makes. Package names differ between Debian releases: each need
# lists its names in the order they are tried, and the first that apt can
# install is taken.
set -eu

mode=${1:-}
missing=()

if [ "$mode" = fresh ]; then
  command -v debootstrap >/dev/null 2>&1 || missing+=(debootstrap)
else
  command -v octave-cli >/dev/null 2>&1 || missing+=(octave)
  command -v mkoctfile >/dev/null 2>&1 || missing+=("octave-dev liboctave-dev")
  [ -f /usr/include/jsmn.h ] || missing+=(libjsmn-dev)
  command -v makeinfo >/dev/null 2>&1 || missing+=(texinfo)
  # The suite checks that src/jsmn/jsmn.patch gives the tokenizer copy.
  command -v patch >/dev/null 2>&1 || missing+=(patch)
  command -v python3 >/dev/null 2>&1 || missing+=(python3)
fi
# The benchmarks build their floor, a parse by simdjson, against Debian's
# package of it; make bench-shapes draws its picture with Octave's gnuplot
# toolkit, which prints SVG without a display, and the font that Octave
# measures the picture's texts with, which its package only recommends.
if [ "$mode" = bench ]; then
  [ -f /usr/include/simdjson.h ] || missing+=(libsimdjson-dev)
  command -v gnuplot >/dev/null 2>&1 || missing+=(gnuplot-nox)
  [ -f /usr/share/fonts/opentype/freefont/FreeSans.otf ] || missing+=(fonts-freefont-otf)
fi
# The in-process fuzzing target: clang with libFuzzer's engine and the
# sanitizers' runtimes, which Debian packages apart from the compiler, and
# LLVM's OpenMP runtime, which clang links for the -fopenmp that mkoctfile
# passes. An installed clang takes the runtimes of its own version first.
if [ "$mode" = fuzz ]; then
  if command -v clang++ >/dev/null 2>&1; then
    clang_major=$(clang++ -dumpversion | cut -d. -f1)
    if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char *, long) { return 0; }' |
        clang++ -fsanitize=fuzzer,address,undefined -x c++ -o /dev/null - >/dev/null 2>&1; then
      missing+=("libclang-rt-$clang_major-dev libclang-rt-dev")
    fi
    echo 'int main() { return 0; }' | clang++ -fopenmp -x c++ -o /dev/null - >/dev/null 2>&1 ||
      missing+=("libomp-$clang_major-dev libomp-dev")
  else
    missing+=(clang "libclang-rt-dev libclang-rt-CLANG-dev" libomp-dev)
  fi
fi
if [ "$mode" = coverage ]; then
  command -v gcovr >/dev/null 2>&1 || missing+=(gcovr)
fi

# The version that apt would install of PACKAGE, without epoch and Debian
# revision; empty when apt knows none.
candidate() {
  command -v apt-cache >/dev/null 2>&1 || return 0
  apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '^(none)$' |
    sed -e 's/^[0-9]*://' -e 's/-[^-]*$//' -e 's/~.*//'
}

# Octave 6 and older lack what the modules are built on: say so before
# anything is installed.
refuse_old_octave() {
  [ -n "$2" ] && [ "${2%%.*}" -lt 7 ] || return 0
  echo "varkel needs GNU Octave 7 or later; $1 Octave $2." >&2
  exit 1
}
if command -v octave-cli >/dev/null 2>&1; then
  refuse_old_octave "this system has" "$(octave-cli --version | sed -n '1s/^GNU Octave, version \([0-9.]*\).*/\1/p')"
fi

[ ${#missing[@]} -eq 0 ] && exit 0

root=0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  root=1
  apt-get update -q
fi
if ! command -v octave-cli >/dev/null 2>&1; then
  refuse_old_octave "apt-get would install" "$(candidate octave)"
fi

# Each need becomes the first of its names that apt can install (the first
# name where apt knows none of them); CLANG stands for the major version of
# the clang that apt would install.
clang_major=$(candidate clang | cut -d. -f1)
packages=()
for names in "${missing[@]}"; do
  names=${names//CLANG/$clang_major}
  chosen=
  for name in $names; do
    if [ -n "$(candidate "$name")" ]; then
      chosen=$name
      break
    fi
  done
  packages+=("${chosen:-${names%% *}}")
done

if [ $root -eq 0 ]; then
  echo "Missing packages: ${packages[*]}" >&2
  echo "Install them first, e.g.: sudo apt-get update && sudo apt-get install ${packages[*]}" >&2
  exit 1
fi

echo "Installing ${packages[*]} ..."
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${packages[@]}"
