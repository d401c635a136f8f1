#!/usr/bin/env bash
# scripts/run.sh on a machine without a display: stops with status 1 before installing or
# building anything, saying in Czech and English what is needed and how to use xvfb-run.
# usage: test-run-without-display.sh SOURCE_DIR SCRATCH_DIR
src=$1
scratch=$2/run-sh-no-display-build
rm -rf "$scratch"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VORNIX_BUILD_DIR="$scratch" \
  bash "$src/scripts/run.sh" 2>&1)
status=$?
printf '%s\n' "$out"
[[ $status -eq 1 ]] || { echo "FAIL: status $status, not 1"; exit 1; }
for text in "grafické prostředí" "graphical session" "xvfb-run -a bash scripts/run.sh"; do
  grep -qF "$text" <<< "$out" || { echo "FAIL: no \"$text\""; exit 1; }
done
[[ ! -e $scratch ]] || { echo "FAIL: it went on to build"; exit 1; }
echo "run.sh without a display: refused as expected"
