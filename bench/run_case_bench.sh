#!/usr/bin/env bash
# Whole-program benchmark: generates a SIZE x SIZE case in which almost every
# interior cell is routed and selected, runs kinflow on it with 1 and with 2
# threads, and reports wall time, peak memory against the memory model,
# node-update throughput, the cost of a node update per thread against the
# throughput cost of one std::pow call (measured here by bench_calculate),
# the speed-up and whether both runs wrote identical results.
#
# Environment: SIZE (grid side, default 600), SEED (default 1),
# SPACE_STEPS (default 4), TIME_STEP (default 600), BUILD_DIR (default build),
# KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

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
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase bench_calculate >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
bench=$(cd "$build" && pwd)/bench/bench_calculate

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

echo "== case: ${size} x ${size}, ${year}-$(printf %02d $month) (${days} days), timeStep ${time_step}, spaceSteps ${space_steps}, seed ${seed}"
gen_start=$(date +%s.%N)
"$gencase" --classic --out "$work/case" --rows "$size" --cols "$size" --seed "$seed" \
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
read -r store forcing target < <(model_bytes "$cells" "$routed" "$selected" "$space_steps" "$forcing_cells")
awk -v s="$store" -v f="$forcing" -v t="$target" \
  'BEGIN { printf "  model: store %.1f MiB + forcing grid %.1f MiB = %.1f MiB\n", s/1048576, f/1048576, (s+f)/1048576;
           printf "  target: 64 MiB + 320 B x routed + 16 B x cells = %.1f MiB\n", t/1048576 }'

# The throughput cost of one std::pow call, CPU time, from the same machine now.
pow_ns=$("$bench" --benchmark_filter='BM_pow_throughput' --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_pow_throughput/ { printf "%.3f", 1e9 / $7 }')
echo "== std::pow throughput cost: ${pow_ns} ns per call (bench_calculate BM_pow_throughput, CPU time)"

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

echo "== node updates per run: $selected selected cells x $hours hours x $sub_steps sub-steps x $space_steps space steps = $updates"
for threads in 1 2; do
  run "$threads"
  wall=$(wall_seconds "$work/time$threads.txt")
  rss=$(peak_kib "$work/time$threads.txt" | awk '{ printf "%.1f", $1 / 1024 }')
  cpu=$(cpu_seconds "$work/time$threads.txt")
  eval "wall_$threads=$wall"
  awk -v t="$threads" -v w="$wall" -v c="$cpu" -v m="$rss" -v u="$updates" -v p="$pow_ns" \
    'BEGIN { printf "== OMP_NUM_THREADS=%d: wall %.2f s, CPU %.2f s, max RSS %.1f MiB, %.3g node updates/s\n", t, w, c, m, (w > 0 ? u / w : 0);
             pw = w * t / u * 1e9; pc = c / u * 1e9;
             printf "   per node update per thread: %.2f ns wall x threads = %.2f x pow throughput; %.2f ns CPU = %.2f x pow throughput\n", pw, pw / p, pc, pc / p }'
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
