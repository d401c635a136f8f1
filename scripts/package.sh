#!/usr/bin/env bash
# Installs the dependencies, builds Vornix and writes its Debian package
# build/vornix_<version>_<arch>.deb (the same as `cmake --build build --target package`, without
# building the tests first). Install it with: sudo apt install ./build/vornix_*.deb
# Set VORNIX_LINTIAN=1 to check the package with lintian afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=${VORNIX_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" --target vornix vornix_templates vornix_help vornix_packaging
(cd "$BUILD" && cpack --config CPackConfig.cmake)
deb=$(ls -t "$BUILD"/vornix_*.deb | head -n 1)
echo "$deb"
if [[ -n "${VORNIX_LINTIAN:-}" ]]; then
  lintian --info "$deb"
fi
