#!/usr/bin/env bash
# Installs every package the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  g++ cmake ninja-build pkg-config make \
  qtbase5-dev qtbase5-dev-tools \
  libboost1.81-dev libboost-system1.81-dev libboost-program-options1.81-dev \
  libboost-json1.81-dev libboost-regex1.81-dev \
  libexpat1-dev libzip-dev libtiff-dev libhdf5-dev zlib1g-dev liblz4-dev \
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev lld \
  libtiff-tools hdf5-tools hdf5-filter-plugin \
  xvfb xauth \
  python3 openssl
