#!/usr/bin/env bash
# Runs the two set-up commands at the top of README.md, as written there, on a
# fresh minimal Debian: one made with debootstrap --variant=minbase from the
# mirror this machine's apt uses, of this machine's release and of Debian 13
# "trixie" where the mirror offers it. Prints the time of each command. A
# machine that cannot make one (no root, no debootstrap, no archive) says so
# and fails, so that CI never passes without the check.
#
#   KINFLOW_FRESH_RELEASES  releases to check (default: this machine's, trixie)
#   KINFLOW_FRESH_DIR       where the systems are made (default /var/tmp)
#   KINFLOW_FRESH_CACHE     where pristine base systems are kept between runs,
#                           for a week (default /var/cache/kinflow-fresh; "" keeps none)
#   KINFLOW_JOBS            parallel jobs of the commands (default: all cores)
# Logs go to build-fresh/<release>.log.
#
# The whole script is one block, read before it runs: editing it during a
# run changes nothing of that run.
{
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD

say() { echo "fresh-machine check: $*"; }
cannot() { say "cannot make a minimal Debian: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || cannot "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || cannot "debootstrap is not installed (apt-get install debootstrap)"
# shellcheck disable=SC1091
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$host_release" ] || cannot "/etc/os-release names no release codename"

# The mirror of the host's release, from one-line or deb822 sources.
mirror=$(
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v r="$host_release" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++; if ($(i + 1) == r) print $i }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk -v r="$host_release" '
        /^[ \t]*$/ { if (deb && suite) print uri; deb = suite = 0; uri = ""; next }
        tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        tolower($1) == "uris:" { uri = $2 }
        tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == r) suite = 1 }
        END { if (deb && suite) print uri }'
  } | head -n 1
)
[ -n "$mirror" ] || cannot "no apt source of $host_release in /etc/apt/sources.list(.d)"

releases=${KINFLOW_FRESH_RELEASES:-$host_release trixie}
jobs=${KINFLOW_JOBS:-$(nproc)}
logs="$tree/build-fresh"
mkdir -p "$logs"
cache=${KINFLOW_FRESH_CACHE-/var/cache/kinflow-fresh}
work=$(mktemp -d "${KINFLOW_FRESH_DIR:-/var/tmp}/kinflow-fresh.XXXXXX")
sys=""

# Every mount under the system being checked, deepest first; then the system
# itself, never across a mount that is still there.
unmount_all() {
  [ -n "$sys" ] || return 0
  local m
  for m in dev/shm dev/pts dev sys proc; do
    if mountpoint -q "$sys/$m"; then umount "$sys/$m" 2>/dev/null || umount -l "$sys/$m"; fi
  done
}
remove() {
  if grep -q " $1" /proc/mounts; then
    say "left $1 in place: something is still mounted under it"
  else
    rm -rf --one-file-system "$1"
  fi
}
cleanup() {
  unmount_all
  remove "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The README's first block of commands, without their comments.
mapfile -t commands < <(awk '/^```sh$/ { inside = 1; next } /^```/ { if (inside) exit } inside' README.md |
                          sed 's/[[:space:]]*#.*$//' | sed '/^[[:space:]]*$/d')
[ "${#commands[@]}" -gt 0 ] || { say "README.md starts with no block of commands"; exit 1; }

# A pristine minbase system of release $1 in directory $2, from the cache
# when one of less than a week is there.
make_base() {
  local release=$1 dir=$2 tarball="$cache/$release-minbase.tar"
  if [ -n "$cache" ] && [ -n "$(find "$tarball" -mtime -7 2>/dev/null)" ] && [ "$(cat "$tarball.mirror" 2>/dev/null)" = "$mirror" ]; then
    mkdir -p "$dir" && tar -xf "$tarball" -C "$dir"
    made="from the base debootstrap made on $(date -u -r "$tarball" '+%Y-%m-%d %H:%M UTC')"
    return
  fi
  made="with debootstrap from $mirror"
  debootstrap --variant=minbase "$release" "$dir" "$mirror" >"$logs/$release-debootstrap.log" 2>&1 || return 1
  if [ -n "$cache" ]; then
    mkdir -p "$cache"
    local part
    part=$(mktemp "$cache/$release.XXXXXX")
    tar -cf "$part" -C "$dir" . && echo "$mirror" >"$tarball.mirror" && mv "$part" "$tarball"
  fi
}

failed=0
made=""
for release in $releases; do
  if ! /usr/lib/apt/apt-helper download-file "$mirror/dists/$release/Release" "$work/$release.Release" >/dev/null 2>&1; then
    if [ "$release" = "$host_release" ]; then cannot "the mirror $mirror does not answer for $release"; fi
    say "$release: not on the mirror $mirror, not checked"
    continue
  fi
  sys="$work/$release"
  start=$(date +%s)
  make_base "$release" "$sys" || cannot "debootstrap of $release from $mirror failed (see $logs/$release-debootstrap.log)"
  say "$release: minimal system made in $(($(date +%s) - start)) s, $made"

  # The tree as committed plus what is changed and new, without build directories.
  mkdir -p "$sys/root/kinflow"
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf - | tar -xf - -C "$sys/root/kinflow"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$sys/root/kinflow"
  fi

  mount -t proc proc "$sys/proc"
  mount -t sysfs sysfs "$sys/sys"
  mount --bind /dev "$sys/dev" && mount --make-private "$sys/dev"
  mount --bind /dev/pts "$sys/dev/pts" && mount --make-private "$sys/dev/pts"
  mount -t tmpfs tmpfs "$sys/dev/shm"
  cp /etc/resolv.conf "$sys/etc/resolv.conf" 2>/dev/null || true

  : >"$logs/$release.log"
  for command in "${commands[@]}"; do
    start=$(date +%s)
    if chroot "$sys" /usr/bin/env -i HOME=/root LANG=C.UTF-8 KINFLOW_JOBS="$jobs" \
         PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
         bash -c "cd /root/kinflow && $command" >>"$logs/$release.log" 2>&1; then
      verdict=ok
    else
      verdict=FAILED
      failed=1
    fi
    say "$release: $command: $verdict in $(($(date +%s) - start)) s ($(nproc) cores, $jobs jobs, load $(cut -d' ' -f1-3 /proc/loadavg))"
    if [ "$verdict" != ok ]; then
      tail -n 40 "$logs/$release.log"
      break
    fi
  done
  unmount_all
  remove "$sys"
  sys=""
done
exit "$failed"
}
