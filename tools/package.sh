#!/usr/bin/env bash
# Builds the Debian package of the program from the build of tools/test.sh
# (or builds it first), checks it with lintian and checks that it holds
# exactly the files of packaging/installed-files.txt.
# The package lands in build/, named voxima-file-converter_VERSION-1_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "$(nproc)"
rm -f build/voxima-file-converter_*.deb
(cd build && cpack -G DEB)
package="$(ls build/voxima-file-converter_*.deb)"
echo "Built $package"

listed="$(dpkg-deb --fsys-tarfile "$package" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)"
expected="$(LC_ALL=C sort packaging/installed-files.txt)"
if [ "$listed" != "$expected" ]; then
  echo "The package's files differ from packaging/installed-files.txt:" >&2
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  exit 1
fi
# Errors fail the package; warnings are shown.
lintian --fail-on error "$package"
echo "$package: $(echo "$listed" | wc -l) files, lintian reports no error"
