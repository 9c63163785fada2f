#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build-fuzz/) and runs each
# one for SECONDS_PER_TARGET seconds (default 30) from a copy of its seed
# corpus, so the corpus in the repository stays as it is. Prints the
# executions of every target; fails on any finding (a crash, a sanitizer
# report, an uncaught exception, a hang of more than 5 s, more than 2 GB).
# Inputs that make a target fail are kept in build-fuzz/findings/.
# KINFLOW_JOBS (default: all cores) limits the jobs of the build and the runs.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKINFLOW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "${KINFLOW_JOBS:-$(nproc)}" --target fuzzers >/dev/null

targets=$(sed -n '/^set(KINFLOW_FUZZERS/,/^)/{/^  /p}' fuzz/CMakeLists.txt)
# kinflow-prepare's reader is built only where GDAL is found.
if [ -x build-fuzz/fuzz/prepare_geotiff_fuzzer ]; then targets="$targets prepare_geotiff"; fi
# kinflow-forcing's NetCDF reader is built only where NetCDF and UDUNITS-2 are found.
if [ -x build-fuzz/fuzz/netcdf_runoff_fuzzer ]; then targets="$targets netcdf_runoff"; fi
# Scratch space for the corpora the runs grow and the targets' own files:
# memory-backed when there is some, as the targets write a file per input.
scratch_root=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch_root=/dev/shm; fi
scratch=$(mktemp -d "$scratch_root/kinflow-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings="$PWD/build-fuzz/findings"
mkdir -p "$findings"

# One target's run; its verdict goes to $scratch/<target>.status.
run_target() {
  local t=$1
  cp -r "fuzz/corpus/$t" "$scratch/corpus-$t"
  local dict=()
  if [ -f "fuzz/$t.dict" ]; then dict=(-dict="fuzz/$t.dict"); fi
  if TMPDIR="$scratch" "build-fuzz/fuzz/${t}_fuzzer" "$scratch/corpus-$t" "${dict[@]}" \
      -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$t-" >"$scratch/$t.log" 2>&1; then
    echo ok >"$scratch/$t.status"
  else
    echo FAILED >"$scratch/$t.status"
  fi
}

# As many targets at once as there are cores: each runs in a private
# directory of its own, and every one still gets its full time.
jobs=${KINFLOW_JOBS:-$(nproc)}
running=0
for t in $targets; do
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=()
for t in $targets; do
  status=$(cat "$scratch/$t.status" 2>/dev/null || echo FAILED)
  [ "$status" = ok ] || failed+=("$t")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$t.log")
  printf 'fuzz %-16s %-6s %10s executions in %s s\n' "$t" "$status" "${runs:-?}" "$seconds"
  if [ "$status" != ok ]; then
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written|==[0-9]+==' "$scratch/$t.log" | head -n 20 ||
      tail -n 20 "$scratch/$t.log"
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $findings)"
  exit 1
fi
echo "fuzzing: no finding in $(echo "$targets" | wc -w) targets"
