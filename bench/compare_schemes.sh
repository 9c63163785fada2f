#!/usr/bin/env bash
# The two kinematic-wave schemes on one generated SIZE x SIZE case (almost
# every interior cell routed and selected, as bench/run_case_bench.sh makes
# it): the whole-run cost of a node update of each and their ratio, from the
# same case and thread count in one invocation; then the nonlinear scheme's
# monthly water balance (total row) for each spaceSteps of BALANCE_STEPS,
# with the forcing as generated and with every 37th forcing value set to
# -999 (hours of negative runoff that empty segments).
#
# Environment: SIZE (default 300), SEED (1), SPACE_STEPS (4), TIME_STEP
# (600), THREADS (2), BALANCE_STEPS ("1 2 4 8 16"; empty: no balance runs),
# BUILD_DIR (build), KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

size=${SIZE:-300}
seed=${SEED:-1}
space_steps=${SPACE_STEPS:-4}
time_step=${TIME_STEP:-600}
threads=${THREADS:-2}
balance_steps=${BALANCE_STEPS-1 2 4 8 16}
days=31  # January

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-schemes.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

"$gencase" --classic --out "$work/case" --rows "$size" --cols "$size" --seed "$seed" \
  --start-year 2000 --start-month 1 --months 1 --time-step "$time_step" \
  --space-steps "$space_steps" --river-cells all --select all >"$work/gencase.txt"
selected=$(sed -n 's/^selected cells: \([0-9]*\).*/\1/p' "$work/gencase.txt")
echo "== case: ${size} x ${size}, seed ${seed}, ${selected} selected cells, January (31 days), $threads thread(s)"

# A run in a directory of its own: param.dat copied (and edited by the
# caller), topography linked, forcing linked or copied.
prepare() {
  local dir=$1
  mkdir -p "$dir/output"
  cp "$work/case/param.dat" "$dir/"
  ln -s ../case/topoData "$dir/topoData"
  ln -s ../case/input "$dir/input"
}
# param.dat with value number $2 (1-based) set to $3.
set_param() {
  tr -s ' \t\n' '\n\n\n' <"$1/param.dat" | grep -v '^$' |
    awk -v n="$2" -v v="$3" 'NR == n { print v; next } { print }' >"$1/param.tmp"
  mv "$1/param.tmp" "$1/param.dat"
}

updates=$((selected * days * 24 * (3600 / time_step) * space_steps))
echo "== cost: timeStep $time_step, spaceSteps $space_steps, $updates node updates per run"
for scheme in linear nonlinear; do
  dir="$work/cost-$scheme"
  prepare "$dir"
  (cd "$dir" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$work/time-$scheme.txt" \
    "$kinflow" --no-progress --scheme "$scheme" >"$work/out-$scheme.txt")
  wall=$(wall_seconds "$work/time-$scheme.txt")
  cpu=$(cpu_seconds "$work/time-$scheme.txt")
  eval "cpu_$scheme=$cpu; wall_$scheme=$wall"
  awk -v s="$scheme" -v w="$wall" -v c="$cpu" -v u="$updates" -v t="$threads" \
    'BEGIN { printf "   %-9s wall %7.2f s  CPU %7.2f s  %.2f ns CPU per node update, %.2f ns wall x threads\n", s, w, c, c / u * 1e9, w * t / u * 1e9 }'
done
awk -v a="$cpu_linear" -v b="$cpu_nonlinear" -v c="$wall_linear" -v d="$wall_nonlinear" \
  'BEGIN { printf "== nonlinear / linear, per node update: %.2f (CPU), %.2f (wall)\n", b / a, d / c }'

[ -z "$balance_steps" ] && exit 0
# Every 37th forcing value to -999, in a copy of the forcing.
mkdir -p "$work/dry/input"
python3 - "$work/case/input" "$work/dry/input" <<'PY'
import array, os, sys
src, dst = sys.argv[1], sys.argv[2]
for name in os.listdir(src):
    values = array.array('f')
    with open(os.path.join(src, name), 'rb') as f:
        values.frombytes(f.read())
    for i in range(0, len(values), 37):
        values[i] = -999.0
    with open(os.path.join(dst, name), 'wb') as f:
        f.write(values.tobytes())
PY
echo "== nonlinear monthly balance, total row (residual / inflow), timeStep $time_step"
printf '   %-10s %-22s %-22s\n' spaceSteps "forcing as generated" "with -999 hours"
for n in $balance_steps; do
  shares=()
  for variant in plain dry; do
    dir="$work/balance-$n-$variant"
    prepare "$dir"
    set_param "$dir" 18 "$n"
    if [ "$variant" = dry ]; then rm "$dir/input" && ln -s ../dry/input "$dir/input"; fi
    (cd "$dir" && OMP_NUM_THREADS=$threads "$kinflow" --no-progress --scheme nonlinear --water-balance >/dev/null)
    shares+=("$(tail -n 1 "$dir/output/200001_waterBalance.csv" |
      awk -F, '{ printf "%.3g", $6 / ($2 + $3) }')")
  done
  printf '   %-10s %-22s %-22s\n' "$n" "${shares[0]}" "${shares[1]}"
done
