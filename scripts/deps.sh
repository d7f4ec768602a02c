#!/usr/bin/env bash
# Installs what building and testing the module needs, when it is missing;
# with the argument "bench", also what the benchmark needs.
set -eu

missing=()
command -v octave-cli >/dev/null 2>&1 || missing+=(octave)
command -v mkoctfile >/dev/null 2>&1 || missing+=(liboctave-dev)
[ -f /usr/include/jsmn.h ] || missing+=(libjsmn-dev)
command -v makeinfo >/dev/null 2>&1 || missing+=(texinfo)
# The benchmarks build their floor, a parse by simdjson, against Debian's
# package of it.
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/simdjson.h ] || missing+=(libsimdjson-dev)
fi
command -v python3 >/dev/null 2>&1 || missing+=(python3)

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them first, e.g.: sudo apt-get update && sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "Installing ${missing[*]} ..."
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
