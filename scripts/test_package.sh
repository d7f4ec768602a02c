#!/usr/bin/env bash
# Installs the package TARBALL with Octave's package manager into a
# throw-away home folder, loads it, calls varkel and reads its help,
# uninstalls it, and checks that nothing of it is left. Exits non-zero on
# the first failure.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 varkel-VERSION.tar.gz" >&2
  exit 2
fi
tarball=$(realpath "$1")
octave=${OCTAVE:-octave-cli}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# Octave derives the local package folder and list from HOME unless the XDG
# variables point elsewhere. The global list is moved into the home folder
# too: packages installed for the whole machine stay out of the test, and
# the machine's list stays out of reach of the package manager's writes.
run_octave() {
  env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" \
    "$octave" --no-gui --quiet --norc --no-history \
    --eval "pkg ('global_list', fullfile ('$home', 'global_packages')); $1"
}

echo "Installing $(basename "$tarball") into a temporary home folder ..."
run_octave "
  pkg ('install', '-local', '$tarball');
  pkg ('load', 'varkel');

  % The call must reach the Octave-native function in the package's
  % architecture folder, with its manual beside it.
  installed = pkg ('list');
  assert (numel (installed) == 1 && strcmp (installed{1}.name, 'varkel'));
  pkgdir = installed{1}.dir;
  where = which ('varkel');
  assert (strncmp (where, pkgdir, numel (pkgdir)), 'varkel comes from %s', where);
  [folder, ~, ext] = fileparts (where);
  assert (strcmp (ext, '.oct'), 'varkel is %s, not the Octave-native function', where);
  assert (exist (fullfile (folder, 'doc.info'), 'file') == 2, 'no doc.info beside %s', where);

  assert (isequal (varkel ('{\"a\":[1,2]}'), struct ('a', [1; 2])));
  try
    varkel ('[');
    error ('varkel accepted an incomplete text');
  catch e
    assert (e.message, 'varkel: Invalid or incomplete JSON.');
  end
  text = evalc ('help varkel');
  assert (! isempty (strfind (text, '-- V = varkel (TEXT)')), 'help varkel:\n%s', text);

  % The package's own tests, installed beside the function, which
  % test finds there and pkg test runs.
  assert (exist (fullfile (folder, 'varkel.cc-tst'), 'file') == 2, 'no varkel.cc-tst beside %s', where);
  [passed, total] = test ('varkel');
  assert (passed == total && total >= 9, 'test varkel: %d of %d passed', passed, total);
  printf ('test varkel: %d of %d passed\n', passed, total);
  out = evalc ('pkg test varkel');
  assert (! isempty (regexp (out, ['PASS\s+' num2str(total) '\>'], 'once')) && isempty (regexp (out, 'FAIL\s+[1-9]', 'once')), ...
          'pkg test varkel:\n%s', out);

  pkg ('uninstall', '-local', 'varkel');
  assert (exist ('varkel') == 0, 'varkel still reachable after uninstall');
  listed = pkg ('local_list');
  assert (! exist (listed, 'file') || isempty (getfield (load (listed), 'local_packages')), ...
          'the package list %s still names packages', listed);
  packages = fileparts (pkgdir);
  left = dir (packages);
  left = setdiff ({left.name}, {'.', '..'});
  assert (isempty (left), 'left in %s: %s', packages, strjoin (left, ' '));
"

# A fresh session must not know the package, and the old-style list in the
# home folder must not have been written.
run_octave "assert (isempty (pkg ('list')), 'a package is still listed');"
left=$(find "$home" -iname '*varkel*' -o -name '.octave_packages')
if [ -n "$left" ]; then
  echo "left after uninstall:" >&2
  echo "$left" >&2
  exit 1
fi
echo "package test passed: install, load, call, help and uninstall"
