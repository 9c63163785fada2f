#!/usr/bin/env bash
# Threads benchmark: generates a single-basin case (tilted relief) and a
# many-basins case (dome relief), runs kinflow on each with 1 and with 2
# threads, and reports for each case the speed-up of 2 threads over 1, the
# CPU time per node update at 2 threads against that at 1, the cost of a node
# update per thread against the throughput cost of one std::pow call, and
# whether 1 and 2 threads wrote identical results. First, from
# bench_calculate, the throughput cost of std::pow and the cost of a node
# update in the run's group kernel. Ratios are within this one run.
#
# Environment: SIZE (grid side, default 200), SEED (default 1), SPACE_STEPS
# (default 2), TIME_STEP (default 600), RELIEFS (default "tilted dome"),
# BUILD_DIR (default build), REPEATS (runs of each thread count, default 3). KINFLOW_SCALAR_POW=1 is passed on to kinflow.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

size=${SIZE:-200}
seed=${SEED:-1}
space_steps=${SPACE_STEPS:-2}
time_step=${TIME_STEP:-600}
reliefs=${RELIEFS:-tilted dome}
days=31  # January
repeats=${REPEATS:-3}

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 2 --target kinflow kinflow-gencase bench_calculate >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
bench=$(cd "$build" && pwd)/bench/bench_calculate

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The throughput cost of one std::pow call and of one node update of a full
# group in the run's kernel, CPU time, medians of runs interleaved at random.
"$bench" --benchmark_filter='BM_pow_throughput|BM_NodeUpdate_group' --benchmark_min_time=1 \
  --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$work/kernel.csv"
median_ns() { awk -F, -v n="\"$1_median\"" '$1 == n { printf "%.3f", 1e9 / $7 }' "$work/kernel.csv"; }
pow_ns=$(median_ns BM_pow_throughput)
group_ns=$(median_ns BM_NodeUpdate_group)
echo "== KINFLOW_SCALAR_POW=${KINFLOW_SCALAR_POW:-} (set: the sweep's powers are std::pow's)"
echo "== std::pow throughput cost: ${pow_ns} ns per call (bench_calculate BM_pow_throughput, CPU time)"
awk -v g="$group_ns" -v p="$pow_ns" 'BEGIN { printf "== node update of a full group (bench_calculate BM_NodeUpdate_group): %.3f ns = %.2f x pow throughput\n", g, g / p }'


status=0
for relief in $reliefs; do
  dir="$work/$relief"
  "$gencase" --classic --out "$dir/case" --rows "$size" --cols "$size" --seed "$seed" --relief "$relief" \
    --start-year 2000 --start-month 1 --months 1 --time-step "$time_step" \
    --space-steps "$space_steps" --river-cells all --select all >"$dir.gencase.txt"
  selected=$(sed -n 's/^selected cells: \([0-9]*\).*/\1/p' "$dir.gencase.txt")
  updates=$((selected * days * 24 * (3600 / time_step) * space_steps))
  echo "== $relief ${size} x ${size}, timeStep $time_step, spaceSteps $space_steps: $selected selected cells, $updates node updates"
  # Each thread count REPEATS times, alternating, the least wall and CPU time
  # of each: on a shared machine the least is the run least disturbed.
  for threads in 1 2; do
    mkdir -p "$dir/run$threads/output"
    ln -s ../case/param.dat ../case/topoData ../case/input "$dir/run$threads/"
    eval "wall_$threads= cpu_$threads="
  done
  for ((r = 0; r < repeats; r++)); do
    for threads in 1 2; do
      run="$dir/run$threads"
      (cd "$run" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$run.time" "$kinflow" >"$run.stdout")
      wall=$(wall_seconds "$run.time")
      cpu=$(cpu_seconds "$run.time")
      eval "best_wall=\$wall_$threads best_cpu=\$cpu_$threads"
      wall=$(awk -v a="$wall" -v b="$best_wall" 'BEGIN { print (b == "" || a < b) ? a : b }')
      cpu=$(awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { print (b == "" || a < b) ? a : b }')
      eval "wall_$threads=$wall cpu_$threads=$cpu"
    done
  done
  for threads in 1 2; do
    eval "wall=\$wall_$threads cpu=\$cpu_$threads"
    awk -v t="$threads" -v w="$wall" -v c="$cpu" -v u="$updates" -v p="$pow_ns" -v n="$repeats" \
      'BEGIN { pw = w * t / u * 1e9; pc = c / u * 1e9;
               printf "   %d thread(s), least of %d runs: wall %.2f s, CPU %.2f s; per node update per thread %.2f ns wall x threads = %.2f x pow, %.2f ns CPU = %.2f x pow\n", t, n, w, c, pw, pw / p, pc, pc / p }'
  done
  awk -v a="$wall_1" -v b="$wall_2" -v c="$cpu_1" -v d="$cpu_2" \
    'BEGIN { printf "   speed-up 2 threads over 1: %.2f (target >= 1.85); CPU per node update 2 threads / 1 thread: %.3f (target <= 1.05)\n", a / b, d / c }'
  for f in "$dir/run1/output/"*.bin; do
    if ! cmp -s "$f" "$dir/run2/output/$(basename "$f")"; then
      echo "   outputs of 1 and 2 threads DIFFER: $(basename "$f")" >&2
      status=1
    fi
  done
  [ "$status" = 0 ] && echo "   outputs of 1 and 2 threads are byte-identical"
done
exit "$status"
