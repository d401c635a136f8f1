#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test through CTest.
# Every suite runs twice: once in the environment as it is and once under the Czech locale
# (decimal comma), which every Czech desktop has and Qt applies to the whole process.
# Under CI it also runs the tests once more in a build with AddressSanitizer and UBSan.
# Both builds treat compiler warnings as errors (VORNIX_WERROR); a developer's own build does not.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=${VORNIX_BUILD_DIR:-build}

# cs_CZ.UTF-8 compiled into a folder of the build, so the run needs neither root nor the
# machine's own locale configuration (the `locales` package provides the sources).
czech_locale() {
  local dir="$1/locale"
  if [[ ! -d "$dir/cs_CZ.UTF-8" ]]; then
    mkdir -p "$dir"
    localedef -i cs_CZ -f UTF-8 "$dir/cs_CZ.UTF-8"
  fi
  echo "$dir"
}

# Runs the suite of a build directory plainly, then under cs_CZ.UTF-8. The arguments after the
# build directory are VAR=value settings for the run; "--select 'ctest options'" first picks tests.
run_suite() {
  local build="$1"
  shift
  local select=()
  if [[ "${1:-}" == --select ]]; then
    read -r -a select <<< "$2"
    shift 2
  fi
  env "$@" ctest --test-dir "$build" --output-on-failure -j2 "${select[@]}"
  local locpath
  locpath=$(czech_locale "$build")
  env "$@" LOCPATH="$locpath" LANG=cs_CZ.UTF-8 LC_ALL=cs_CZ.UTF-8 \
    ctest --test-dir "$build" --output-on-failure -j2 "${select[@]}"
}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNIX_WERROR=ON
cmake --build "$BUILD"
run_suite "$BUILD"

if [[ -n "${CI:-}" || -n "${VORNIX_SANITIZE:-}" ]]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNIX_SANITIZE=ON -DVORNIX_BENCH=OFF \
    -DVORNIX_WERROR=ON
  cmake --build build-asan
  # Leak detection is on for every suite. tests/lsan.supp may list leaks inside third-party
  # libraries only, each with its reason (one today: glibc's locale path list); a leak in our own code fails
  # the test that shows it.
  run_suite build-asan ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
