#!/usr/bin/env bash
# The table of docs/choosing-steps.md: for the example (examples/small, its
# three months) and a generated basin (SIZE x SIZE, one month), both schemes,
# each spaceSteps of SPACE_STEPS at timeStep 600 and each timeStep of
# TIME_STEPS at spaceSteps 4: the monthly residual of the water balance's
# total row (residual / inflow), the outlet's mean and peak discharge over the
# run (the selected cell of largest flow accumulation; mean of the daily means,
# largest hourly value) and the cost (CPU seconds of the whole run, and per
# node update). Prints a Markdown table per case.
#
# Environment: SPACE_STEPS ("2 4 8 16 32 64"), TIME_STEPS ("60 300 600 1800
# 3600"), CASES ("example generated"), SCHEMES ("linear nonlinear"), SIZE
# (60), SEED (1), THREADS (2), BUILD_DIR (build), KEEP=1 keeps the work dir.
# Do not rebuild kinflow while it runs.
set -euo pipefail
cd "$(dirname "$0")/.."

space_steps=${SPACE_STEPS:-2 4 8 16 32 64}
time_steps=${TIME_STEPS:-60 300 600 1800 3600}
size=${SIZE:-60}
seed=${SEED:-1}
threads=${THREADS:-2}
cases=${CASES:-example generated}
schemes=${SCHEMES:-linear nonlinear}

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target kinflow kinflow-gencase >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-steps.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi

mkdir -p "$work/example"
cp -r examples/small/param.dat examples/small/topoData examples/small/input "$work/example/"
"$gencase" --classic --out "$work/generated" --rows "$size" --cols "$size" --seed "$seed" \
  --start-year 2000 --start-month 1 --months 1 --river-cells all --select all >/dev/null

# param.dat with value number $2 (1-based) set to $3.
set_param() {
  tr -s ' \t\n' '\n\n\n' <"$1/param.dat" | grep -v '^$' |
    awk -v n="$2" -v v="$3" 'NR == n { print v; next } { print }' >"$1/param.tmp"
  mv "$1/param.tmp" "$1/param.dat"
}

# One run: case $1, scheme $2, spaceSteps $3, timeStep $4; appends a line to
# $work/$1.rows.
run() {
  local case=$1 scheme=$2 n=$3 dt=$4 dir="$work/run"
  rm -rf "$dir"
  mkdir -p "$dir/output"
  cp "$work/$case/param.dat" "$dir/"
  ln -s "$work/$case/topoData" "$dir/topoData"
  ln -s "$work/$case/input" "$dir/input"
  set_param "$dir" 17 "$dt"
  set_param "$dir" 18 "$n"
  (cd "$dir" && OMP_NUM_THREADS=$threads /usr/bin/time -f '%U %S' -o time.txt \
    "$kinflow" --no-progress --water-balance --scheme "$scheme" >stdout.txt)
  python3 - "$dir" "$scheme" "$n" "$dt" >>"$work/$case.rows" <<'PY'
import array, glob, os, sys
d, scheme, n, dt = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
p = open(os.path.join(d, 'param.dat')).read().split()
n_col, n_row, interval = int(p[1]), int(p[2]), int(p[11])
acc = array.array('i'); acc.frombytes(open(os.path.join(d, 'topoData/flowAcc.bin'), 'rb').read())
cells = n_row * n_col
shares, mean_sum, mean_days, peak, updates = [], 0.0, 0, 0.0, 0
outlet = None
for daily in sorted(glob.glob(os.path.join(d, 'output/*_dailyDischarge.bin'))):
    month = os.path.basename(daily)[:6]
    v = array.array('f'); v.frombytes(open(daily, 'rb').read())
    mx = array.array('f'); mx.frombytes(open(daily.replace('dailyDischarge', 'maxDischargeInDay'), 'rb').read())
    days = len(v) // cells
    selected = [i for i in range(cells) if v[i] != -9999.0]
    if outlet is None:
        outlet = max(selected, key=lambda i: acc[i])
    for day in range(days):
        mean_sum += v[day * cells + outlet]; mean_days += 1
        peak = max(peak, mx[day * cells + outlet])
    updates += len(selected) * days * 24 * (interval // dt) * n
    last = open(os.path.join(d, 'output', month + '_waterBalance.csv')).read().splitlines()[-1].split(',')
    shares.append('%.2g' % (float(last[5]) / (float(last[1]) + float(last[2]))))
user, system = map(float, open(os.path.join(d, 'time.txt')).read().split()[-2:])
cpu = user + system
print('| %s | %d | %d | %s | %.4g | %.4g | %.1f | %.1f |' % (
    scheme, n, dt, ' / '.join(shares), mean_sum / mean_days, peak, cpu, cpu / updates * 1e9))
PY
}

for case in $cases; do
  : >"$work/$case.rows"
  for scheme in $schemes; do
    for n in $space_steps; do run "$case" "$scheme" "$n" 600; done
    for dt in $time_steps; do
      [ "$dt" = 600 ] && [[ " $space_steps " == *" 4 "* ]] && continue
      run "$case" "$scheme" 4 "$dt"
    done
  done
  if [ "$case" = example ]; then
    echo "### examples/small (Nov 2000 – Jan 2001)"
  else
    echo "### generated ${size} x ${size}, seed ${seed} (Jan 2000)"
  fi
  echo
  echo "| scheme | spaceSteps | timeStep | residual / inflow, by month | outlet mean (m³/s) | outlet peak (m³/s) | CPU s | ns CPU per node update |"
  echo "| --- | --- | --- | --- | --- | --- | --- | --- |"
  cat "$work/$case.rows"
  echo
done
