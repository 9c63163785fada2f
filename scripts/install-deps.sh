#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test kinflow: every
# package of scripts/dependencies.txt, without the packages they merely
# recommend. It says what it will install before it does; run without root it
# uses sudo. kinflow alone needs only cmake, make, g++ (OpenMP comes with g++) and
# toml++.
set -euo pipefail
list="$(dirname "$0")/dependencies.txt"

missing=()
while read -r package need _; do
  case "$package" in '' | '#'*) continue ;; esac
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package:$need")
done <"$list"
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo "; fi
names=("${missing[@]%%:*}")
echo "Installing with apt-get: ${names[*]}"
for need in build tests bench fuzz optional; do
  group=()
  for m in "${missing[@]}"; do [ "${m##*:}" = "$need" ] && group+=("${m%%:*}"); done
  [ "${#group[@]}" -gt 0 ] || continue
  case "$need" in
    build) what="kinflow itself" ;;
    tests) what="the tests" ;;
    bench) what="the benchmarks" ;;
    fuzz) what="fuzzing (clang)" ;;
    optional) what="the companion tools, kinflow-mpi and the optional tests" ;;
  esac
  echo "  for $what: ${group[*]}"
done
echo "To install them by hand instead:"
echo "  ${sudo}apt-get update && ${sudo}apt-get install --no-install-recommends ${names[*]}"
${sudo}apt-get update -qq
# A package the release does not offer is named here, not deep in apt's output.
unknown=()
for p in "${names[@]}"; do
  candidate=$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  case "$candidate" in '' | '(none)') unknown+=("$p") ;; esac
done
if [ "${#unknown[@]}" -gt 0 ]; then
  echo "This release's archive offers no package named: ${unknown[*]} (edit scripts/dependencies.txt)"
  exit 1
fi
DEBIAN_FRONTEND=noninteractive ${sudo}apt-get install -y -qq --no-install-recommends "${names[@]}" >/dev/null
