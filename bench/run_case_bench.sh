#!/usr/bin/env bash
# Whole-program benchmark: generates a SIZE x SIZE case in which almost every
# interior cell is routed and selected, runs kinflow on it with 1 and with 2
# threads, and reports wall time, peak memory, node-update throughput, the
# speed-up and whether both runs wrote identical results.
#
# Environment: SIZE (grid side, default 600), SEED (default 1),
# SPACE_STEPS (default 4), TIME_STEP (default 600), BUILD_DIR (default build),
# KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-600}
seed=${SEED:-1}
space_steps=${SPACE_STEPS:-4}
time_step=${TIME_STEP:-600}
year=2000
month=1
days_in_month=(31 28 31 30 31 30 31 31 30 31 30 31)
days=${days_in_month[$((month - 1))]}

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

echo "== case: ${size} x ${size}, ${year}-$(printf %02d $month) (${days} days), timeStep ${time_step}, spaceSteps ${space_steps}, seed ${seed}"
gen_start=$(date +%s.%N)
"$gencase" --out "$work/case" --rows "$size" --cols "$size" --seed "$seed" \
  --start-year "$year" --start-month "$month" --months 1 \
  --time-step "$time_step" --space-steps "$space_steps" \
  --river-cells all --select all >"$work/gencase.txt"
gen_end=$(date +%s.%N)
sed 's/^/  /' "$work/gencase.txt"
awk -v a="$gen_start" -v b="$gen_end" 'BEGIN { printf "  generation took %.2f s\n", b - a }'

field() { sed -n "s/^$1: \([0-9]*\).*/\1/p" "$work/gencase.txt"; }
selected=$(field "selected cells")
routed=$(field "routed cells")
levels=$(field "levels")
sub_steps=$((3600 / time_step))
hours=$((days * 24))
updates=$((selected * hours * sub_steps * space_steps))
cells=$((size * size))
read -r in_col in_row < <(sed -n 4p "$work/case/param.dat")
forcing_cells=$((in_col * in_row))

echo "== memory model inputs"
echo "  cells: $cells, routed cells: $routed, selected cells: $selected, forcing cells: $forcing_cells, levels: $levels"
# Record sizes come from the project's own headers when they compile on their own.
probe="$work/sizes"
if printf '#include "cell/Cell.h"\n#include "forcing/ROF.h"\n#include <cstdio>\nint main() { std::printf("%%zu %%zu\\n", sizeof(Cell), sizeof(ROF)); }\n' |
  c++ -std=c++17 -Isrc -x c++ - -o "$probe" 2>/dev/null; then
  read -r cell_size rof_size < <("$probe")
  # Per routed cell: the 31 x 24 float hourly record and two node profiles.
  per_routed=$((31 * 24 * 4 + 2 * (space_steps + 1) * 8))
  echo "  sizeof(Cell) = $cell_size B, sizeof(ROF) = $rof_size B, per routed cell arrays = $per_routed B"
  awk -v c="$cells" -v cs="$cell_size" -v r="$routed" -v pr="$per_routed" -v f="$forcing_cells" -v fs="$rof_size" \
    'BEGIN { printf "  model: cells*sizeof(Cell) + routed*arrays + forcing*sizeof(ROF) = %.1f MiB\n", (c*cs + r*pr + f*fs) / 1048576 }'
else
  echo "  (record sizes unavailable: the headers did not compile on their own)"
fi

run() {
  local threads=$1 dir="$work/run$1"
  mkdir -p "$dir/output"
  ln -s ../case/param.dat ../case/topoData ../case/input "$dir/"
  if ! (cd "$dir" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$work/time$threads.txt" \
    "$kinflow" >"$work/stdout$threads.txt"); then
    echo "kinflow failed with $threads thread(s); last lines of its output:" >&2
    tail -n 5 "$work/stdout$threads.txt" >&2
    exit 1
  fi
}

# GNU time prints the wall clock as [h:]m:ss.ss.
wall_seconds() {
  sed -n 's/.*Elapsed (wall clock) time.*: //p' "$1" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }'
}
max_rss_mib() {
  sed -n 's/.*Maximum resident set size (kbytes): //p' "$1" | awk '{ printf "%.1f", $1 / 1024 }'
}

echo "== node updates per run: $selected selected cells x $hours hours x $sub_steps sub-steps x $space_steps space steps = $updates"
for threads in 1 2; do
  run "$threads"
  wall=$(wall_seconds "$work/time$threads.txt")
  rss=$(max_rss_mib "$work/time$threads.txt")
  eval "wall_$threads=$wall"
  awk -v t="$threads" -v w="$wall" -v m="$rss" -v u="$updates" \
    'BEGIN { printf "== OMP_NUM_THREADS=%d: wall %.2f s, max RSS %.1f MiB, %.3g node updates/s\n", t, w, m, (w > 0 ? u / w : 0) }'
done
awk -v a="$wall_1" -v b="$wall_2" 'BEGIN { printf "== speed-up 2 threads over 1: %.2f\n", (b > 0 ? a / b : 0) }'

identical=yes
count=0
for f in "$work/run1/output/"*.bin; do
  count=$((count + 1))
  cmp -s "$f" "$work/run2/output/$(basename "$f")" || { identical=no; echo "  differs: $(basename "$f")"; }
done
if [ "$count" -eq 0 ]; then
  echo "== no output files were written" >&2
  exit 1
fi
if [ "$identical" = yes ]; then
  echo "== outputs of 1 and 2 threads are byte-identical ($count files)"
else
  echo "== outputs of 1 and 2 threads DIFFER" >&2
  exit 1
fi
