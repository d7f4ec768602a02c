#!/usr/bin/env bash
# Runs the README's two commands, `make demo` and `make test`, as root on a
# bare Debian system of each RELEASE given (bullseye, bookworm, trixie, sid,
# or 11, 12, 13, unstable; "all" for the four), with nothing installed but
# git, make and ca-certificates, and prints one summary line per release.
# Exits non-zero when a command fails; a release whose Octave is too old
# passes when both commands stop with scripts/deps.sh's refusal.
#
# The bare systems are minimal debootstrap roots made once from the Debian
# mirror that this machine's apt uses, kept in VARKEL_FRESH_CACHE (default
# /var/cache/varkel-fresh) as SUITE.base. Each run takes a fresh copy (an
# overlay on the base, or a full copy where overlays cannot be mounted) and
# a clone of the repository's HEAD, and removes both at the end. The copy's
# mounts live in a mount namespace of the run's own, which ends with the
# run however it ends, so none can outlive it. The commands' output goes to
# VARKEL_FRESH_LOGS (default /var/tmp/varkel-fresh), SUITE-demo.log and
# SUITE-test.log. VARKEL_FRESH_MIRROR overrides the mirror.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${VARKEL_FRESH_CACHE:-/var/cache/varkel-fresh}
logs=${VARKEL_FRESH_LOGS:-/var/tmp/varkel-fresh}

# The mount points at or below the folder $1 in this mount namespace.
mounts_under() {
  awk -v dir="$1" '$5 == dir || index($5, dir "/") == 1 { print $5 }' /proc/self/mountinfo
}

# Removes the folder $1, but never while anything is mounted in it, and
# never across into another file system.
remove_tree() {
  [ -e "$1" ] || return 0
  local left
  left=$(mounts_under "$(realpath "$1")")
  if [ -n "$left" ]; then
    echo "test_fresh: not removing $1, which still has mounts:" >&2
    echo "$left" >&2
    return 1
  fi
  rm -rf --one-file-system -- "$1"
}

# Inside the run's own mount and process namespaces (this script started
# again by unshare, as the namespace's first process): mounts the copy of
# the base, prepares it, runs the two commands in it and writes their exit
# codes and durations to $tmp/result.
inside() {
  local suite=$1 base=$2 tmp=$3 repo=$4 commit=$5
  local root=$tmp/root
  # Global, for the trap that runs at the script's exit.
  mounted=()
  unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
      ! mountpoint -q "${mounted[i]}" || umount -l "${mounted[i]}" || true
    done
    mounted=()
  }
  trap unmount_all EXIT
  # As the namespace's first process, a signal to all (-1) reaches every
  # other process of the run and no other.
  trap 'kill -KILL -1 2>/dev/null; exit 130' INT TERM

  mkdir -p "$root" "$tmp/upper" "$tmp/work"
  if mount -t overlay overlay -o "lowerdir=$base,upperdir=$tmp/upper,workdir=$tmp/work" "$root" 2>/dev/null; then
    mounted+=("$root")
  else
    cp -a "$base/." "$root/"
  fi
  rm -f "$root/.complete"

  mount -t proc proc "$root/proc"
  mounted+=("$root/proc")
  mount -t sysfs -o ro sysfs "$root/sys"
  mounted+=("$root/sys")
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  mounted+=("$root/dev/pts")
  ln -sf pts/ptmx "$root/dev/ptmx"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mounted+=("$root/dev/shm")

  rm -f "$root/etc/resolv.conf"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # The archive's unstable suite is signed for a week at a time, and a
  # mirror that is not kept current serves it expired.
  if [ "$suite" = sid ]; then
    echo 'Acquire::Check-Valid-Until "false";' > "$root/etc/apt/apt.conf.d/99valid-until"
  fi

  git clone -q "$repo" "$root/root/varkel"
  git -C "$root/root/varkel" checkout -q --detach "$commit"

  local -a results=()
  local name start status
  # Each command runs in the background, so that a signal's trap runs at
  # once rather than when the command ends.
  for name in demo test; do
    start=$(date +%s)
    status=0
    chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      /bin/bash -c "cd /root/varkel && make $name" < /dev/null > "$logs/$suite-$name.log" 2>&1 &
    wait $! || status=$?
    results+=("$status" $(($(date +%s) - start)))
  done
  rm -rf "$logs/$suite-crashes"
  if [ -n "$(ls -A "$root/root/varkel/fuzz/crashes" 2>/dev/null)" ]; then
    cp -a "$root/root/varkel/fuzz/crashes" "$logs/$suite-crashes"
  fi
  echo "${results[*]}" > "$tmp/result"
}

if [ "${1:-}" = --inside ]; then
  shift
  inside "$@"
  exit
fi

# The mirror of Debian's main archive in this machine's apt sources: an
# enabled entry with the main component and a plain suite name (not
# -security, -updates, -backports), whose Release file, where apt has it,
# comes from Debian.
host_mirror() {
  local uri suite components list found=
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no")
            for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j], components
          types = ""; enabled = ""; components = ""; nu = 0; ns = 0
        }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        { key = tolower($1); sub(/^[^:]*:[ \t]*/, "") }
        key == "types:" { types = $0 }
        key == "enabled:" { enabled = $0 }
        key == "uris:" { nu = split($0, u, /[ \t]+/) }
        key == "suites:" { ns = split($0, s, /[ \t]+/) }
        key == "components:" { components = $0 }
        END { flush() }' "$f"
    done
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -e 's/#.*//' -e 's/\[[^]]*\]//' | awk '$1 == "deb" { $1 = ""; print }'
  } | while read -r uri suite components; do
    # The whole list is read, so that no writer before the loop meets a
    # closed pipe.
    [ -z "$found" ] || continue
    [[ $suite =~ ^[a-z]+$ && " $components " == *" main "* ]] || continue
    list=/var/lib/apt/lists/$(echo "${uri%/}" | sed -e 's|^[a-z+]*://||' -e 's|/|_|g')_dists_${suite}
    if [ -f "${list}_InRelease" ] || [ -f "${list}_Release" ]; then
      grep -qsx 'Origin: Debian' "${list}_InRelease" "${list}_Release" || continue
    fi
    echo "$uri"
    found=1
  done
}

# Makes the base root of $1 unless a complete one is there: in SUITE.base.tmp,
# with debootstrap in a mount namespace of its own, renamed when done.
make_base() {
  local suite=$1 base=$cache/$1.base mirror
  [ -f "$base/.complete" ] && return 0
  mkdir -p "$cache"
  exec 9> "$cache/$suite.lock"
  flock 9
  if [ ! -f "$base/.complete" ]; then
    bash "$here/deps.sh" fresh
    mirror=${VARKEL_FRESH_MIRROR:-$(host_mirror)}
    if [ -z "$mirror" ]; then
      echo "test_fresh: no Debian mirror among this machine's apt sources; set VARKEL_FRESH_MIRROR" >&2
      return 1
    fi
    echo "Making the base root of $suite in $base from $mirror ..."
    remove_tree "$base.tmp"
    remove_tree "$base"
    if ! unshare --mount --propagation private debootstrap --variant=minbase \
        --include=git,make,ca-certificates "$suite" "$base.tmp" "$mirror" > "$cache/$suite.log" 2>&1; then
      tail -n 20 "$cache/$suite.log" >&2
      echo "test_fresh: debootstrap of $suite failed; its log is $cache/$suite.log" >&2
      return 1
    fi
    touch "$base.tmp/.complete"
    mv "$base.tmp" "$base"
    echo "$suite done rc=0" >> "$cache/status"
  fi
  exec 9>&-
}

duration() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# The version named by scripts/deps.sh's refusal in the log $1, if any.
refusal() {
  sed -n 's/^varkel needs GNU Octave 7 or later; .* Octave \([0-9.]*\)\.$/\1/p' "$1" | head -n 1
}

tmp=
inner=
# Stops a run still going. unshare holds back INT and TERM, and a job in
# the background ignores INT, so TERM goes to the namespace's first
# process, unshare's child, which ends the others and unmounts; where that
# takes more than 10 s, it is killed, and the namespace with it.
cleanup() {
  local i init
  if [ -n "$inner" ]; then
    init=$(ps -o pid= --ppid "$inner" || true)
    [ -z "$init" ] || kill -TERM $init 2>/dev/null || true
    for ((i = 0; i < 20; i++)); do
      kill -0 "$inner" 2>/dev/null || break
      sleep 0.5
    done
    [ -z "$init" ] || kill -KILL $init 2>/dev/null || true
    kill -KILL "$inner" 2>/dev/null || true
    wait "$inner" 2>/dev/null || true
    inner=
  fi
  if [ -n "$tmp" ]; then
    remove_tree "$tmp"
    tmp=
  fi
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT TERM

# Runs both commands on a fresh copy of the base root of $1 and prints the
# summary line; returns non-zero when the release fails.
run_release() {
  local suite=$1 repo commit result demo_rc demo_s test_rc test_s version line counts name
  make_base "$suite"
  repo=$(git -C "$here/.." rev-parse --show-toplevel)
  commit=$(git -C "$repo" rev-parse HEAD)
  if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
    echo "test_fresh: testing commit $(git -C "$repo" rev-parse --short HEAD); uncommitted changes are left out"
  fi
  mkdir -p "$logs"
  tmp=$(mktemp -d "${TMPDIR:-/var/tmp}/varkel-fresh.XXXXXX")
  echo "fresh $suite: make demo, then make test, as root on a bare $suite root; logs in $logs/$suite-{demo,test}.log"
  unshare --mount --pid --fork --kill-child --propagation private \
    bash "$0" --inside "$suite" "$cache/$suite.base" "$tmp" "$repo" "$commit" &
  inner=$!
  wait "$inner" || true
  inner=
  result=$(cat "$tmp/result" 2>/dev/null || true)
  remove_tree "$tmp"
  tmp=
  if [ -z "$result" ]; then
    line="fresh $suite: the root could not be prepared"
    summaries+=("$line")
    echo "$line"
    return 1
  fi
  read -r demo_rc demo_s test_rc test_s <<< "$result"
  for name in demo test; do
    echo "--- last lines of make $name ($logs/$suite-$name.log):"
    tail -n 8 "$logs/$suite-$name.log"
  done
  if [ -d "$logs/$suite-crashes" ]; then
    echo "--- the campaign's saved inputs are in $logs/$suite-crashes"
  fi

  version=$(refusal "$logs/$suite-demo.log")
  if [ -n "$version" ] && [ "$demo_rc" -ne 0 ] && [ "$test_rc" -ne 0 ] &&
     [ "$(refusal "$logs/$suite-test.log")" = "$version" ]; then
    line="fresh $suite: refused: Octave $version (make demo and make test both stop with the refusal)"
    summaries+=("$line")
    echo "$line"
    return 0
  fi
  counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed' "$logs/$suite-test.log" | tail -n 1 || true)
  line="fresh $suite: make demo $( [ "$demo_rc" -eq 0 ] && echo ok || echo "FAILED (exit $demo_rc)") ($(duration "$demo_s")),"
  line+=" make test $( [ "$test_rc" -eq 0 ] && echo ok || echo "FAILED (exit $test_rc)") ($(duration "$test_s"))"
  line+="${counts:+: $counts}"
  summaries+=("$line")
  echo "$line"
  [ "$demo_rc" -eq 0 ] && [ "$test_rc" -eq 0 ]
}

if [ $# -eq 0 ]; then
  echo "usage: $0 RELEASE... (bullseye, bookworm, trixie, sid, 11, 12, 13, unstable, or all)" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "test_fresh: needs root, to make and enter the roots" >&2
  exit 1
fi
suites=()
for release in "$@"; do
  case $release in
    bullseye | 11) suites+=(bullseye) ;;
    bookworm | 12) suites+=(bookworm) ;;
    trixie | 13) suites+=(trixie) ;;
    sid | unstable) suites+=(sid) ;;
    all) suites+=(bullseye bookworm trixie sid) ;;
    *)
      echo "test_fresh: unknown release $release (bullseye, bookworm, trixie, sid, 11, 12, 13, unstable, all)" >&2
      exit 2
      ;;
  esac
done

summaries=()
status=0
for suite in "${suites[@]}"; do
  run_release "$suite" || status=1
done
if [ ${#suites[@]} -gt 1 ]; then
  printf '%s\n' "${summaries[@]}"
fi
exit $status
