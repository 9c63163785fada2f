#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test kinflow.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libbenchmark-dev time libnetcdf-dev netcdf-bin gnuplot-nox fonts-dejavu-core
          libgdal-dev gdal-bin libudunits2-dev clang libclang-rt-14-dev libomp-dev libopenmpi-dev openmpi-bin)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
