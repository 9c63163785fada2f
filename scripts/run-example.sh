#!/usr/bin/env bash
# Builds kinflow and runs it on the small committed example case.
# KINFLOW_JOBS (default: all cores) limits the parallel jobs of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${KINFLOW_JOBS:-$(nproc)}"

case_dir=examples/small
# kinflow writes into ./output but does not create it; keep the directory and
# drop only old results.
mkdir -p "$case_dir/output"
find "$case_dir/output" -maxdepth 1 -type f -name '*.bin' -delete
(cd "$case_dir" && ../../build/src/kinflow)

echo "Results: $case_dir/output/*.bin"
ls -l "$case_dir"/output/*.bin

# Pictures and exports of the results follow here.
(
  cd "$case_dir"
  tools=../../build/tools/export
  # CF NetCDF of the whole run, and GrADS descriptors beside the rasters.
  $tools/kinflow-export
  $tools/kinflow-export --ctl
  # Hydrograph of the main river's outlet (CSV and PNG) and the map of the
  # last month's peaks.
  $tools/kinflow-plot hydrograph --at 35.129 138.0125 >output/hydrograph.csv
  $tools/kinflow-plot map 200101
)
echo "NetCDF: $case_dir/output/discharge.nc (ncdump -h shows its header)"
ls -l "$case_dir"/output/*.nc "$case_dir"/output/*.png
