#!/usr/bin/env bash
# A continental run on one machine: a generated SIZE x SIZE grid (default
# 10000, 10^8 cells) at light physics (timeStep 3600: one sub-step an hour;
# spaceSteps 1), stream cells routed, one month. Prints the seconds of every
# stage (generation; set-up stage by stage from bench_setup; the month's run),
# the run's peak resident memory against the memory model of docs/engine.md
# and its target, the node updates per second, and, where kinflow-mpi is
# built, the plan's balance for 16 to 1024 ranks.
#
# It takes the whole machine for a long while: at 10000 some 30 GB of disk
# (the month's two result files are 25 GB) and some 10 GB of memory.
#
# Environment: SIZE (default 10000), SEED (default 1), THREADS (default 2),
# FORCING_CELL (default 100), TOPO_SCALE (default 5), RANKS (default "16 64 256 1024"),
# BUILD_DIR (default build), KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

size=${SIZE:-10000}
seed=${SEED:-1}
threads=${THREADS:-2}
forcing_cell=${FORCING_CELL:-100}
# 15 arc-seconds a cell: 10000 rows span 41.7 degrees, clear of the pole.
topo_scale=${TOPO_SCALE:-5}
ranks=${RANKS:-16 64 256 1024}
space_steps=1
time_step=3600
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase bench_setup >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow-mpi >/dev/null 2>&1 || true
kinflow=$(cd "$build" && pwd)/src/kinflow
kinflow_mpi=$(cd "$build" && pwd)/src/kinflow-mpi
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
bench=$(cd "$build" && pwd)/bench/bench_setup

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-continental.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
case=$work/case

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

echo "== case: ${size} x ${size}, 2000-01, timeStep ${time_step}, spaceSteps ${space_steps}, forcing cell ${forcing_cell}, topoScale ${topo_scale}, stream cells routed, seed ${seed}; $(nproc) cores, OMP_NUM_THREADS=${threads}"
start=$(now)
"$gencase" --classic --out "$case" --rows "$size" --cols "$size" --seed "$seed" --start-year 2000 \
  --start-month 1 --months 1 --time-step "$time_step" --space-steps "$space_steps" \
  --forcing-cell "$forcing_cell" --topo-scale "$topo_scale" --river-cells streams >"$work/gencase.txt"
echo "== generation: $(since "$start") s"
sed 's/^/  /' "$work/gencase.txt"

echo "== set-up stages (bench_setup, the functions kinflow's set-up calls)"
(cd "$case" && OMP_NUM_THREADS=$threads SCAN_SAMPLE=200 "$bench") | sed 's/^/  /'

field() { sed -n "s/^$1: \([0-9]*\).*/\1/p" "$work/gencase.txt"; }
selected=$(field "selected cells")
routed=$(field "routed cells")
cells=$((size * size))
read -r in_col in_row < <(sed -n 4p "$case/param.dat")
forcing_cells=$((in_col * in_row))
updates=$((selected * 31 * 24 * space_steps))

echo "== the month: kinflow --progress"
mkdir -p "$case/output"
if ! (cd "$case" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$work/time.txt" \
  "$kinflow" --progress >"$work/stdout.txt" 2>"$work/progress.txt"); then
  echo "kinflow failed; last lines of its output:" >&2
  tail -n 5 "$work/stdout.txt" >&2
  exit 1
fi
echo "  $(tail -n 1 "$work/progress.txt")"
wall=$(wall_seconds "$work/time.txt")
cpu=$(cpu_seconds "$work/time.txt")
rss_kib=$(peak_kib "$work/time.txt")
read -r store forcing target < <(model_bytes "$cells" "$routed" "$selected" "$space_steps" "$forcing_cells")
awk -v c="$cells" -v r="$routed" -v a="$selected" -v f="$forcing_cells" -v store="$store" -v forcing="$forcing" -v target="$target" \
  -v w="$wall" -v cpu="$cpu" -v k="$rss_kib" -v u="$updates" -v t="$threads" \
  'BEGIN { peak = k*1024;
           printf "== cells %d, routed %d, advanced %d, forcing cells %d, %.4g node updates\n", c, r, a, f, u;
           printf "== whole run (set-up, month, writing): wall %.1f s, CPU %.1f s, %.3g node updates per second of wall\n", w, cpu, u / w;
           printf "== peak RSS %.1f MiB; model %.1f MiB (store %.1f + forcing %.1f); target %.1f MiB; peak / model = %.2f, peak / target = %.2f\n",
                  peak/1048576, (store+forcing)/1048576, store/1048576, forcing/1048576, target/1048576, peak/(store+forcing), peak/target }'
rm -rf "$case/output"

if [ -x "$kinflow_mpi" ]; then
  echo "== plans (kinflow-mpi --plan R)"
  for r in $ranks; do
    (cd "$case" && OMP_NUM_THREADS=$threads "$kinflow_mpi" --plan "$r" | grep '^MPI' | sed 's/^/  /')
  done
fi
