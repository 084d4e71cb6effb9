#!/usr/bin/env bash
# Installs every package the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail
source "$(dirname "$0")/apt-get.sh"
apt_get update
apt_get install -y --no-install-recommends \
  g++ cmake ninja-build pkg-config make \
  qtbase5-dev qtbase5-dev-tools \
  libboost1.81-dev libboost-system1.81-dev libboost-program-options1.81-dev \
  libboost-json1.81-dev libboost-regex1.81-dev \
  libexpat1-dev libzip-dev libtiff-dev libhdf5-dev zlib1g-dev liblz4-dev libdeflate-dev libisal-dev libzstd-dev \
  libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev lld \
  libtiff-tools hdf5-tools hdf5-filter-plugin zstd \
  xvfb xauth xdotool openbox x11-utils imagemagick \
  python3 openssl python3-qdarkstyle \
  desktop-file-utils appstream shared-mime-info dpkg-dev file lintian
