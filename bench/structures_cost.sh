#!/usr/bin/env bash
# The cost of structures: one generated SIZE x SIZE case (default 300) run
# for January without and with COUNT (default 100) structures (lakes,
# reservoirs and release stores in turn, spread over the routed cells from
# the largest rivers down), alternately REPEAT times (default 2), the same
# thread count; the fastest of each and their ratio. The machine's load
# average is printed with it: on a shared machine the figures move with it.
#
# Environment: SIZE, COUNT, REPEAT, THREADS (default 2), BUILD_DIR (build),
# KEEP=1 keeps the work dir.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/measures.sh

size=${SIZE:-300}
count=${COUNT:-100}
repeat=${REPEAT:-2}
threads=${THREADS:-2}
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 3 --target kinflow kinflow-gencase >/dev/null
kinflow=$(cd "$build" && pwd)/src/kinflow
gencase=$(cd "$build" && pwd)/tools/gencase/kinflow-gencase

work=$(mktemp -d "${TMPDIR:-/tmp}/kinflow-structures.XXXXXX")
if [ "${KEEP:-0}" != 1 ]; then trap 'rm -rf "$work"' EXIT; fi
"$gencase" --out "$work/case" --rows "$size" --cols "$size" --seed 1 --start-year 2000 \
  --start-month 1 --months 1 --river-cells all --select all >"$work/gencase.txt"
selected=$(sed -n 's/^selected cells: \([0-9]*\).*/\1/p' "$work/gencase.txt")

# COUNT structures on advanced cells, spread over the cells ranked by flowAcc.
python3 - "$work/case" "$size" "$count" <<'PY'
import array, sys
case, size, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def grid(name, code):
    a = array.array(code)
    with open(f"{case}/topoData/{name}", "rb") as f:
        a.frombytes(f.read())
    return a
acc, river = grid("flowAcc.bin", "i"), grid("riverNum.bin", "i")
cells = []
for fr in range(size):
    r = size - 1 - fr
    for c in range(1, size - 1):
        i = fr * size + c
        if 0 < r < size - 1 and acc[i] > 0 and river[i] > 0:
            cells.append((-acc[i], r, c))
cells.sort()
step = max(1, len(cells) // (2 * count))
rows = ["id,name,lat,lon,upstream_km2,kind,area_km2,weir_width_m,weir_coefficient,initial_level_m,"
        "capacity_mcm,conservative_share,normal_share,flood_share,min_outflow_m3s,normal_outflow_m3s,"
        "nondamaging_outflow_m3s,initial_share,release_csv"]
with open(f"{case}/release.csv", "w") as f:
    f.write("time,release_m3s\n" + "".join(f"2000-01-{d:02d},2\n" for d in range(1, 32)))
for k in range(count):
    _, r, c = cells[k * step]
    lat, lon = 35 + (size - 1 - r + 0.5) / 120, 138 + (c + 0.5) / 120
    kind = k % 3
    if kind == 0:
        p = "lake,4,30,1.7,0.3,,,,,,,,,"
    elif kind == 1:
        p = "reservoir,,,,,2,0.1,0.3,0.9,0.5,2,20,0.5,"
    else:
        p = "release,,,,,0.5,,,,,,,0.5,release.csv"
    rows.append(f"{k + 1},s{k + 1},{lat:.6f},{lon:.6f},,{p}")
with open(f"{case}/structures.csv", "w") as f:
    f.write("\n".join(rows) + "\n")
PY

echo "== case: ${size} x ${size}, ${selected} selected cells, January, $threads thread(s), $count structures"
echo "== load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
best_plain=; best_structures=
for i in $(seq "$repeat"); do
  for variant in plain structures; do
    rm -rf "$work/case/output" && mkdir "$work/case/output"
    args=(--no-progress)
    [ "$variant" = structures ] && args+=(--snap 0 --structures structures.csv)
    (cd "$work/case" && OMP_NUM_THREADS=$threads /usr/bin/time -v -o "$work/time.txt" \
      "$kinflow" "${args[@]}" >"$work/out-$variant.txt")
    wall=$(wall_seconds "$work/time.txt")
    printf '   %-10s run %d: wall %7.2f s  CPU %7.2f s\n' "$variant" "$i" "$wall" "$(cpu_seconds "$work/time.txt")"
    eval "best=\${best_$variant}"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      eval "best_$variant=$wall"
    fi
  done
done
echo "== load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v a="$best_plain" -v b="$best_structures" \
  'BEGIN { printf "== fastest wall: without %.2f s, with %.2f s; with / without %.3f\n", a, b, b / a }'
