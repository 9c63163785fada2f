#!/usr/bin/env bash
# Scaling benchmark: the curve of wall time against thread count. Generates
# a many-basins case (dome relief, about 10^5 routed cells, basins of mixed
# sizes as on a real DEM) and single-basin cases (tilted relief, 200 x 200
# and 600 x 600, one river gathering most cells), runs kinflow on each with
# 1, 2, 4, 8 and all cores for each scheme, and prints per run the wall and
# CPU time, the speed-up over one thread, the speed-up per thread, and the
# wall time x threads and the CPU time per node update, with the load
# average before and after each case (on a shared machine wall clocks
# include waiting for a core). Every run's results are compared byte for
# byte with those of one thread. Before the runs, bench_sweep_plan prints
# each case's plan (critical path, schedule replayed): figures that do not
# depend on the machine's load.
#
# Environment: THREADS (default "1 2 4 8 <nproc>"), SCHEMES (default
# "linear nonlinear"), CASES (default "dome:330:600:4 tilted:200:600:2
# tilted:600:600:2", each relief:side:timeStep:spaceSteps), REPEATS (runs of
# each thread count, alternating, the least kept; default 1), SEED (default
# 1), BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

threads_list=${THREADS:-1 2 4 8 $(nproc)}
schemes=${SCHEMES:-linear nonlinear}
cases=${CASES:-dome:330:600:4 tilted:200:600:2 tilted:600:600:2}
repeats=${REPEATS:-1}
seed=${SEED:-1}
days=31  # January

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target kinflow kinflow-gencase bench_sweep_plan >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
planner=$(cd "$build" && pwd)/bench/bench_sweep_plan

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-scaling.XXXXXX")
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "== $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)"

status=0
for shape in $cases; do
  IFS=: read -r relief side time_step space_steps <<<"$shape"
  name="$relief$side"
  dir="$work/$name"
  "$gencase" --out "$dir/case" --rows "$side" --cols "$side" --seed "$seed" --relief "$relief" \
    --start-year 2000 --start-month 1 --months 1 --time-step "$time_step" \
    --space-steps "$space_steps" --river-cells all --select all >"$dir.gencase.txt"
  selected=$(sed -n 's/^selected cells: \([0-9]*\).*/\1/p' "$dir.gencase.txt")
  updates=$((selected * days * 24 * (3600 / time_step) * space_steps))
  echo "== $relief $side x $side, timeStep $time_step, spaceSteps $space_steps: $selected selected cells, $updates node updates"
  for threads in $threads_list; do
    [ "$threads" = 1 ] && continue
    (cd "$dir/case" && THREADS="1 $threads" "$planner" | sed -n '3,$p' | tail -1 | sed 's/^/   plan: /')
  done
  for scheme in $schemes; do
    echo "-- scheme $scheme, load before: $(load)"
    for threads in $threads_list; do
      run="$dir/$scheme.$threads"
      mkdir -p "$run/output"
      ln -s ../case/param.dat ../case/topoData ../case/input "$run/"
      eval "wall_$threads= cpu_$threads="
    done
    for ((r = 0; r < repeats; r++)); do
      for threads in $threads_list; do
        run="$dir/$scheme.$threads"
        (cd "$run" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$run.time" "$kinflow" \
          --scheme "$scheme" >"$run.stdout")
        wall=$(wall_seconds "$run.time")
        cpu=$(cpu_seconds "$run.time")
        eval "best_wall=\$wall_$threads best_cpu=\$cpu_$threads"
        wall=$(awk -v a="$wall" -v b="$best_wall" 'BEGIN { print (b == "" || a < b) ? a : b }')
        cpu=$(awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { print (b == "" || a < b) ? a : b }')
        eval "wall_$threads=$wall cpu_$threads=$cpu"
      done
    done
    printf '   %7s %9s %9s %9s %10s %22s %14s  %s\n' threads "wall s" "CPU s" speed-up "per thread" \
      "wall x threads / upd" "CPU / upd" "results"
    for threads in $threads_list; do
      eval "wall=\$wall_$threads cpu=\$cpu_$threads"
      same="same as 1 thread"
      for f in "$dir/$scheme.1/output/"*; do
        if ! cmp -s "$f" "$dir/$scheme.$threads/output/$(basename "$f")"; then
          same="DIFFER from 1 thread: $(basename "$f")"
          status=1
        fi
      done
      awk -v t="$threads" -v w="$wall" -v c="$cpu" -v w1="$wall_1" -v u="$updates" -v s="$same" \
        'BEGIN { printf "   %7d %9.2f %9.2f %8.2fx %10.3f %19.2f ns %11.2f ns  %s\n",
                 t, w, c, w1 / w, w1 / w / t, w * t / u * 1e9, c / u * 1e9, s }'
    done
    echo "   load after: $(load)"
  done
done
exit "$status"
