#!/bin/sh
# Installs what convert-bench.sh needs besides the build: the peer converter's
# Python stack and the time tool. Not part of the build's dependencies.
set -eu
apt-get install -y --no-install-recommends python3-numpy python3-tifffile python3-h5py time
