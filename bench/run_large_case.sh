#!/usr/bin/env bash
# A large generated case for the memory model: SIZE x SIZE cells (default
# 5000, 25 million), one month, light physics (timeStep 3600: one sub-step an
# hour; spaceSteps 4), coarse forcing. Reports generation time, then kinflow's
# wall and CPU time and peak resident memory against the store's model and
# the target 64 MiB + 320 B per routed cell + 16 B per grid cell. It takes
# minutes and some 7 GB of disk (the month's two result files are 6 GB).
# The forcing grid is coarse (250 cells a side, 20 x 20); run_setup_bench.sh
# measures set-up with a fine one.
#
# Environment: SIZE (default 5000), SEED (default 1), THREADS (default 2),
# FORCING_CELL (default 250), BUILD_DIR (default build), KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

size=${SIZE:-5000}
seed=${SEED:-1}
threads=${THREADS:-2}
forcing_cell=${FORCING_CELL:-250}
space_steps=4
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-large.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

echo "== case: ${size} x ${size}, 2000-01, timeStep 3600, spaceSteps ${space_steps}, forcing cell ${forcing_cell}, seed ${seed}"
/usr/bin/time -f "%e" -o "$work/gentime.txt" "$gencase" --classic --out "$work/case" --rows "$size" --cols "$size" \
  --seed "$seed" --start-year 2000 --start-month 1 --months 1 --time-step 3600 \
  --space-steps "$space_steps" --forcing-cell "$forcing_cell" >"$work/gencase.txt"
sed 's/^/  /' "$work/gencase.txt"
echo "  generation took $(cat "$work/gentime.txt") s"

field() { sed -n "s/^$1: \([0-9]*\).*/\1/p" "$work/gencase.txt"; }
selected=$(field "selected cells")
routed=$(field "routed cells")
cells=$((size * size))
read -r in_col in_row < <(sed -n 4p "$work/case/param.dat")
forcing_cells=$((in_col * in_row))
updates=$((selected * 31 * 24 * space_steps))

mkdir -p "$work/case/output"
if ! (cd "$work/case" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$work/time.txt" \
  "$kinflow" >"$work/stdout.txt"); then
  echo "kinflow failed; last lines of its output:" >&2
  tail -n 5 "$work/stdout.txt" >&2
  exit 1
fi
wall=$(wall_seconds "$work/time.txt")
cpu=$(cpu_seconds "$work/time.txt")
rss_kib=$(peak_kib "$work/time.txt")
read -r store forcing target < <(model_bytes "$cells" "$routed" "$selected" "$space_steps" "$forcing_cells")
awk -v c="$cells" -v r="$routed" -v a="$selected" -v f="$forcing_cells" -v store="$store" -v forcing="$forcing" -v target="$target" \
  -v w="$wall" -v cpu="$cpu" -v k="$rss_kib" -v u="$updates" -v t="$threads" \
  'BEGIN { peak = k*1024;
           printf "== cells %d, routed %d, selected %d, forcing cells %d\n", c, r, a, f;
           printf "== OMP_NUM_THREADS=%d: wall %.1f s, CPU %.1f s, %.3g node updates/s\n", t, w, cpu, u / w;
           printf "== peak RSS %.1f MiB; model %.1f MiB (store %.1f + forcing %.1f); target %.1f MiB; peak / target = %.2f\n",
                  peak/1048576, (store+forcing)/1048576, store/1048576, forcing/1048576, target/1048576, peak/target }'
