#!/usr/bin/env bash
# Builds and runs every test: once in the Release build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer; in between, every fuzz
# target runs for KINFLOW_FUZZ_SECONDS (default 20) seconds. The sanitized
# build is optimised at -O1, as the sanitizers advise: at -O0 its tests take
# most of the suite's time.
# KINFLOW_JOBS (default: all cores) limits the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${KINFLOW_JOBS:-$(nproc)}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/fuzz.sh "${KINFLOW_FUZZ_SECONDS:-20}"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKINFLOW_SANITIZE=ON -DKINFLOW_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
