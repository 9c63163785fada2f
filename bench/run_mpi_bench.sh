#!/usr/bin/env bash
# kinflow-mpi on a generated case of several hundred basins of mixed sizes
# (SIZE x SIZE, relief "dome": every border low): wall time of kinflow with 1
# thread, kinflow-mpi with 1 and 2 ranks x 1 thread and 1 rank x 2 threads,
# the plan's balance and bound, and whether every run wrote kinflow's bytes.
# Then the plans for 2, 16, 64, 256 and 1024 ranks on that case and on a case
# of the same size dominated by one basin (relief "tilted"), computed without
# running: the balance (largest rank's work over the mean, both sides) and
# how the basins were cut into units.
#
# Environment: SIZE (default 600), SEED (default 1), BUILD_DIR (default build),
# KEEP=1 keeps the work dir. Times on a shared machine vary: read the ratios
# within one run.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-600}
seed=${SEED:-1}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target kinflow kinflow-mpi kinflow-gencase >/dev/null
bin=$(cd "$build" && pwd)
kinflow=$bin/src/kinflow
kinflow_mpi=$bin/src/kinflow-mpi
gencase=$bin/tools/gencase/kinflow-gencase
export OMPI_MCA_btl=self,vader OMPI_MCA_btl_vader_single_copy_mechanism=none
mpirun=(mpirun --allow-run-as-root --oversubscribe --bind-to none)

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-mpi-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

"$gencase" --classic --out "$work/dome" --rows "$size" --cols "$size" --seed "$seed" --relief dome --river-cells streams >"$work/dome.txt"
"$gencase" --classic --out "$work/tilted" --rows "$size" --cols "$size" --seed "$seed" --river-cells streams >"$work/tilted.txt"
echo "== case: ${size} x ${size}, seed ${seed}, relief dome, one month; $(grep 'selected cells' "$work/dome.txt")"
echo "   machine: $(nproc) cores, shared with other work: times are indicative"

# run NAME THREADS COMMAND...: times one run on a fresh copy of the case.
run() {
  local name=$1 threads=$2
  shift 2
  rm -rf "$work/run" && cp -r "$work/dome" "$work/run"
  local start end
  start=$(date +%s.%N)
  (cd "$work/run" && OMP_NUM_THREADS=$threads "$@" --no-progress >"$work/$name.out" 2>"$work/$name.err")
  end=$(date +%s.%N)
  local same=identical
  for f in "$work/run/output/"*; do
    if [ -d "$work/reference" ]; then
      cmp -s "$f" "$work/reference/$(basename "$f")" || same=DIFFERENT
    fi
  done
  [ -d "$work/reference" ] || { mkdir "$work/reference" && cp "$work/run/output/"* "$work/reference/"; same=reference; }
  awk -v a="$start" -v b="$end" -v n="$name" -v s="$same" \
    'BEGIN { printf "  %-28s %8.2f s   results %s\n", n, b - a, s }'
  echo "$start $end" >"$work/$name.time"
}

echo "== runs"
run "kinflow, 1 thread" 1 "$kinflow"
run "kinflow-mpi, 1 rank x 1" 1 "${mpirun[@]}" -np 1 "$kinflow_mpi"
run "kinflow-mpi, 2 ranks x 1" 1 "${mpirun[@]}" -np 2 "$kinflow_mpi"
run "kinflow-mpi, 1 rank x 2" 2 "${mpirun[@]}" -np 1 "$kinflow_mpi"
seconds() { awk '{ printf "%.2f", $2 - $1 }' "$work/$1.time"; }
t1=$(seconds "kinflow-mpi, 1 rank x 1")
t2=$(seconds "kinflow-mpi, 2 ranks x 1")
tt=$(seconds "kinflow-mpi, 1 rank x 2")
awk -v a="$t1" -v b="$t2" -v c="$tt" 'BEGIN {
  printf "  speed-up, 2 ranks x 1 thread: %.2f s / %.2f s = %.2f x\n", a, b, a / b
  printf "  speed-up, 1 rank x 2 threads: %.2f s / %.2f s = %.2f x\n", a, c, a / c }'
echo "  plan of the 2-rank run: $(grep '^MPI: ' "$work/kinflow-mpi, 2 ranks x 1.out")"

echo "== plans (kinflow-mpi --plan R, nothing run)"
for relief in dome tilted; do
  for ranks in 2 16 64 256 1024; do
    (cd "$work/$relief" && "$kinflow_mpi" --plan "$ranks") | grep '^MPI: ' | sed "s/^/  $relief: /"
  done
done
