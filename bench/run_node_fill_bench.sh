#!/usr/bin/env bash
# Filling one node: the same case with kinflow on all the cores as threads,
# and with kinflow-mpi as ranks x threads per rank (14 x 1, 7 x 2, 2 x 7,
# 1 x 14 on 14 cores), each with OpenMPI's placement unbound (--bind-to none)
# and bound (--map-by slot:PE=T --bind-to core: each rank on T cores of its
# own, its threads inside them). Prints the wall time of each run and whether
# its results are kinflow's bytes, with the load average before and after
# (on a shared machine wall clocks include waiting for a core).
#
# Environment: CORES (default nproc - 1, at least 1), CASE
# (relief:side:timeStep:spaceSteps, default dome:330:600:4), SEED (default
# 1), REPEATS (runs of each layout, the least kept; default 1), BUILD_DIR
# (default build).
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${CORES:-$(($(nproc) > 1 ? $(nproc) - 1 : 1))}
shape=${CASE:-dome:330:600:4}
seed=${SEED:-1}
repeats=${REPEATS:-1}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target kinflow kinflow-mpi kinflow-gencase >/dev/null
bin=$(cd "$build" && pwd)
kinflow=$bin/src/kinflow
kinflow_mpi=$bin/src/kinflow-mpi
gencase=$bin/tools/gencase/kinflow-gencase
export OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-node-fill.XXXXXX")
trap 'rm -rf "$work"' EXIT

IFS=: read -r relief side time_step space_steps <<<"$shape"
"$gencase" --out "$work/case" --rows "$side" --cols "$side" --seed "$seed" --relief "$relief" \
  --start-year 2000 --start-month 1 --months 1 --time-step "$time_step" \
  --space-steps "$space_steps" --river-cells all --select all >"$work/gencase.txt"
echo "== $relief $side x $side, timeStep $time_step, spaceSteps $space_steps: $(grep 'selected cells' "$work/gencase.txt")"
echo "   $cores of $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1); load before: $(cut -d' ' -f1-3 /proc/loadavg)"

# run NAME THREADS COMMAND...: the least wall time of REPEATS runs on fresh output.
run() {
  local name=$1 threads=$2
  shift 2
  local best=""
  for ((r = 0; r < repeats; r++)); do
    rm -rf "$work/run" && mkdir -p "$work/run/output"
    ln -s ../case/param.dat ../case/topoData ../case/input "$work/run/"
    local start end
    start=$(date +%s.%N)
    (cd "$work/run" && OMP_NUM_THREADS=$threads "$@" --no-progress >"$work/out.txt" 2>"$work/err.txt")
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v c="$best" 'BEGIN { t = b - a; print (c == "" || t < c) ? t : c }')
  done
  local same=identical
  if [ -d "$work/reference" ]; then
    for f in "$work/reference/"*; do cmp -s "$f" "$work/run/output/$(basename "$f")" || same=DIFFERENT; done
  else
    mkdir "$work/reference" && cp "$work/run/output/"* "$work/reference/"
    same=reference
  fi
  printf '   %-56s %8.2f s   results %s\n' "$name" "$best" "$same"
}

run "kinflow, $cores threads" "$cores" "$kinflow"
for ranks in $(printf '%s\n' "$cores" $((cores / 2)) 2 1 | awk '$1 >= 1 && !seen[$1]++'); do
  threads=$((cores / ranks))
  run "kinflow-mpi, $ranks x $threads, --bind-to none" "$threads" \
    mpirun --allow-run-as-root --oversubscribe --bind-to none -np "$ranks" "$kinflow_mpi"
  run "kinflow-mpi, $ranks x $threads, --map-by slot:PE=$threads --bind-to core" "$threads" \
    mpirun --allow-run-as-root --map-by "slot:PE=$threads" --bind-to core -np "$ranks" "$kinflow_mpi"
done
echo "   load after: $(cut -d' ' -f1-3 /proc/loadavg)"
