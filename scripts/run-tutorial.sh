#!/usr/bin/env bash
# Runs every command of docs/tutorial.md, in order, on small stand-ins of the
# files it downloads (docs/tutorial/make-standins.py), with the programs of the
# build directory BUILD (default build/) first on PATH. The commands are the
# ```sh blocks of the page; a failing command fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-tutorial.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH="$build/src:$build/tools/prepare:$build/tools/forcing:$build/tools/export:$build/tools/gencase:$PATH"

python3 "$root/docs/tutorial/make-standins.py" "$work/downloads" >/dev/null
script="$work/tutorial.sh"
{
  echo 'set -euo pipefail'
  echo "cd '$work'"
  awk '/^```sh$/ {inside = 1; next} /^```/ {inside = 0; next} inside {print}' "$root/docs/tutorial.md"
} >"$script"
bash "$script"
echo "tutorial: every command ran"
