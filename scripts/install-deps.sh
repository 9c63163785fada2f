#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test kinflow. It
# says what it will install before it does; run without root it uses sudo.
# kinflow alone needs only cmake, g++, make and toml++ (OpenMP comes with g++).
set -euo pipefail

# What each group of packages is for.
program=(cmake g++ make libtomlplusplus-dev)
tests=(libgtest-dev libbenchmark-dev time)
tools=(libnetcdf-dev netcdf-bin gnuplot-nox fonts-dejavu-core libgdal-dev gdal-bin libudunits2-dev)
checks=(clang libclang-rt-14-dev libomp-dev libopenmpi-dev openmpi-bin)
packages=("${program[@]}" "${tests[@]}" "${tools[@]}" "${checks[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo "; fi
echo "Installing with apt-get: ${missing[*]}"
echo "  (kinflow itself: ${program[*]}; tests and benchmarks: ${tests[*]};"
echo "   companion tools: ${tools[*]}; fuzzing and the MPI build: ${checks[*]})"
echo "To install them by hand instead:"
echo "  ${sudo}apt-get update && ${sudo}apt-get install ${missing[*]}"
${sudo}apt-get update -qq
DEBIAN_FRONTEND=noninteractive ${sudo}apt-get install -y -qq "${missing[@]}" >/dev/null
