#!/usr/bin/env bash
# Set-up at scale: generates a SIZE x SIZE case (default 5000) with a fine
# forcing grid (FORCING_CELL topography cells a side, default 10: 500 x 500
# forcing cells at 5000) and prints the seconds of each set-up stage
# (bench_setup: reading, ordering, the first month's forcing, attachment; the
# reference scan timed on a sample and scaled). Only stream cells are routed
# by default (RIVER_CELLS=streams: some 7 million routed cells at 5000). Then
# runs kinflow's whole month on a smaller case of the same physics
# (RATE_SIZE, default 2000; 0 skips it) for its node-update rate, and estimates the large month from it:
# the estimate is marked as such, the stages are measured. MONTH=1 also runs
# the large case's month itself (some 7 GB of results at 5000) and sets
# set-up against it.
#
# Environment: SIZE, FORCING_CELL, RATE_SIZE, SEED (default 1), THREADS
# (default 2), TIME_STEP (default 3600), SPACE_STEPS (default 4),
# SCAN_SAMPLE (default 2000), BUILD_DIR (default build), KEEP=1 keeps the
# work dir. Needs some 4 GB of disk and memory at the default size.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-5000}
forcing_cell=${FORCING_CELL:-10}
rate_size=${RATE_SIZE:-2000}
river_cells=${RIVER_CELLS:-streams}
seed=${SEED:-1}
threads=${THREADS:-2}
time_step=${TIME_STEP:-3600}
space_steps=${SPACE_STEPS:-4}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase bench_setup >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
bench=$(cd "$build" && pwd)/bench/bench_setup

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-setup.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

generate() {  # dir side
  "$gencase" --classic --out "$1" --rows "$2" --cols "$2" --seed "$seed" --start-year 2000 \
    --start-month 1 --months 1 --time-step "$time_step" --space-steps "$space_steps" \
    --forcing-cell "$forcing_cell" --river-cells "$river_cells" >"$1.txt"
}

echo "== case: ${size} x ${size}, 2000-01, timeStep ${time_step}, spaceSteps ${space_steps}, forcing cell ${forcing_cell}, river cells ${river_cells}, seed ${seed}"
start=$(date +%s.%N)
generate "$work/large" "$size"
echo "  generated in $(echo "$(date +%s.%N) - $start" | bc) s"
echo "== set-up stages, measured (OMP_NUM_THREADS=${threads})"
(cd "$work/large" && OMP_NUM_THREADS=$threads SCAN_SAMPLE=${SCAN_SAMPLE:-2000} "$bench") | tee "$work/stages.txt" | sed 's/^/  /'

if [ "${MONTH:-0}" = 1 ]; then
  # The large case's own month, measured: kinflow's progress times the month
  # from its start; the process's wall time holds set-up and the month.
  mkdir -p "$work/large/output"
  start=$(date +%s.%N)
  (cd "$work/large" && OMP_NUM_THREADS=$threads "$kinflow" --progress >"$work/large.out" 2>"$work/large.err")
  wall=$(echo "$(date +%s.%N) - $start" | bc)
  final=$(tail -n 1 "$work/large.err" | tr '\r' '\n' | tail -n 1)
  echo "== month run at ${size} x ${size}: $final; process wall ${wall} s"
  month=$(echo "$final" | sed -n 's/.* node updates in \([0-9.]*\) s.*/\1/p')
  setup=$(awk '/^set-up total/ { print $(NF-1) }' "$work/stages.txt")
  awk -v u="$setup" -v m="$month" 'BEGIN { printf "== set-up (measured) %.1f s = %.2f %% of the measured month (%.1f s)\n", u, 100 * u / m, m }'
fi

[ "$rate_size" -gt 0 ] || exit 0
echo "== month run for the node-update rate: ${rate_size} x ${rate_size}, same physics and forcing cell"
generate "$work/small" "$rate_size"
mkdir -p "$work/small/output"
(cd "$work/small" && OMP_NUM_THREADS=$threads "$kinflow" --progress >"$work/small.out" 2>"$work/small.err")
final=$(tail -n 1 "$work/small.err")
echo "  $final"
rate=$(echo "$final" | sed -n 's/.*: \([0-9.e+]*\) node updates per second.*/\1/p')
advanced=$(sed -n 's/.*(advanced \([0-9]*\)).*/\1/p' "$work/stages.txt")
setup=$(awk '/^set-up total/ { print $(NF-1) }' "$work/stages.txt")
sub_steps=$((3600 / time_step))
awk -v a="$advanced" -v n="$space_steps" -v s="$sub_steps" -v r="$rate" -v u="$setup" -v z="$size" \
  'BEGIN { updates = a * s * n * 24 * 31; month = updates / r;
           printf "== estimated month at %d x %d: %.4g node updates / %.3g per s = %.0f s\n", z, z, updates, r, month;
           printf "== set-up (measured) %.1f s = %.2f %% of the estimated month\n", u, 100 * u / month }'
