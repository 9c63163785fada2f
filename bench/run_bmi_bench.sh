#!/usr/bin/env bash
# The cost of driving kinflow a day at a time through the BMI: generates a
# SIZE x SIZE case of one month, runs it REPEAT times each way, alternating,
# with kinflow itself and with kinflow.Model's update() called once a day from
# Python (the day's daily mean read each day, as a coupled model would), and
# reports the fastest wall time of each, their ratio, the load average around
# the runs and whether both wrote the same bytes.
#
# Environment: SIZE (default 400), REPEAT (default 3), THREADS (OMP_NUM_THREADS,
# default 2), BUILD_DIR (default build), PYTHON (default /usr/bin/python3).
set -euo pipefail
cd "$(dirname "$0")/.."

size=${SIZE:-400}
repeat=${REPEAT:-3}
threads=${THREADS:-2}
build=${BUILD_DIR:-build}
python=${PYTHON:-/usr/bin/python3}
cmake --build "$build" -j 3 --target kinflow kinflow-gencase kinflow_python >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase
module=$(cd "$build" && pwd)/python

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-bmi-bench.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
"$gencase" --out "$work/case" --rows "$size" --cols "$size" --seed 1 --start-year 2000 \
  --start-month 1 --months 1 --river-cells all --select all >/dev/null
cp -r "$work/case" "$work/bmi"

seconds() { date +%s.%N; }
best_program=
best_bmi=
echo "== ${size} x ${size}, 31 days, OMP_NUM_THREADS=${threads}; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for i in $(seq "$repeat"); do
  rm -f "$work"/case/output/* "$work"/bmi/output/*
  a=$(seconds)
  (cd "$work/case" && OMP_NUM_THREADS=$threads "$kinflow" >/dev/null)
  b=$(seconds)
  OMP_NUM_THREADS=$threads PYTHONPATH=$module "$python" - "$work/bmi" >/dev/null <<'PY'
import sys, kinflow
m = kinflow.Model()
m.initialize(sys.argv[1])
mean = m.get_value_ptr("channel_water__time_average_of_volume_flow_rate")
while m.get_current_time() < m.get_end_time():
    m.update()
    mean.max()
m.finalize()
PY
  c=$(seconds)
  p=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b - a }')
  q=$(awk -v a="$b" -v b="$c" 'BEGIN { printf "%.3f", b - a }')
  echo "  run $i: kinflow ${p} s, update() a day at a time ${q} s"
  best_program=$(awk -v x="$p" -v y="${best_program:-$p}" 'BEGIN { print (x < y ? x : y) }')
  best_bmi=$(awk -v x="$q" -v y="${best_bmi:-$q}" 'BEGIN { print (x < y ? x : y) }')
done
echo "== fastest: kinflow ${best_program} s, BMI ${best_bmi} s, ratio $(awk -v a="$best_program" -v b="$best_bmi" 'BEGIN { printf "%.3f", b / a }')"
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
if diff -r "$work/case/output" "$work/bmi/output" >/dev/null; then
  echo "== same bytes"
else
  echo "== DIFFERENT results"
  exit 1
fi
