#!/usr/bin/env bash
# Installs every package the build and the tests need on a fresh Debian 12 machine.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Another package manager (an unattended upgrade, a second install) may hold
# the dpkg lock for a while: wait for it, but not for ever.
LOCK_TIMEOUT=600
apt_get() {
  local log status=0
  log="$(mktemp)"
  $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_TIMEOUT" "$@" 2>"$log" || status=$?
  cat "$log" >&2
  if [ "$status" -ne 0 ] && grep -q "Could not get lock" "$log"; then
    echo "install-deps.sh: the package manager lock stayed taken for ${LOCK_TIMEOUT} s;" \
      "run again once the other package manager has finished." >&2
  fi
  rm -f "$log"
  return "$status"
}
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
