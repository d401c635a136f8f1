#!/usr/bin/env bash
# Installs the dependencies, builds Vornix, prepares a demo program folder with a demo
# taxpayer certificate, starts the local EET test service and then Vornix on that folder.
# The demo registers its sales under EET 2.0: the service's /v4 address, an EIČ, a unit number
# and a certificate shaped like the ones the EET 2.0 authority issues.
set -euo pipefail
cd "$(dirname "$0")/.."

# Vornix is a desktop program: without a display it could only fail after the whole build.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  cat >&2 <<'MSG'
run.sh: Ukázka potřebuje grafické prostředí (proměnná DISPLAY ani WAYLAND_DISPLAY není nastavena).
        Spusťte ji v grafickém sezení, nebo bez obrazovky pod virtuálním X serverem:
            xvfb-run -a bash scripts/run.sh
        (balíček xvfb; okno pak nikdo nevidí, ale pokladna i testovací služba EET běží).
run.sh: The demo needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set).
        Run it in a desktop session, or without a screen under a virtual X server:
            xvfb-run -a bash scripts/run.sh
        (package xvfb; nobody sees the window then, but the till and the EET test service run).
MSG
  exit 1
fi

bash scripts/install-deps.sh

BUILD=${VORNIX_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"

DEMO=${VORNIX_DEMO_DIR:-$PWD/demo}
mkdir -p "$DEMO"
# The demo folder gets the program's templates and help; its database and files stay.
find "$BUILD/program" -maxdepth 1 -type f \( -name '*.vxr' -o -name 'vornix.pdf' -o -name 'vornix.html' -o -name 'README.md' \) \
  -exec cp -u {} "$DEMO"/ \;
EIC=CZ1212121218
UNIT=1101
CERT=$(sh scripts/make-demo-cert.sh "$DEMO" "$EIC" eet v4 | tail -n 1)

PORT=${VORNIX_DEMO_PORT:-18480}
SERVICE_PID=""
if [[ -x "$BUILD/program/eet-testservice" ]]; then
  # The service signs its confirmations under a CA of its own; the till trusts it through
  # eet-ca.pem in the program folder.
  "$BUILD/program/eet-testservice" --listen "127.0.0.1:$PORT" --answer-ca-out "$DEMO/eet-ca.pem" \
    > "$DEMO/eet-testservice.log" 2>&1 &
  SERVICE_PID=$!
  trap '[[ -n "$SERVICE_PID" ]] && kill "$SERVICE_PID" 2>/dev/null || true' EXIT
fi

"$BUILD/program/vornix-demo-setup" "$DEMO" "http://127.0.0.1:$PORT/eet/services/EETServiceSOAP/v4" \
  "$CERT" eet "$EIC" "$UNIT"
VORNIX_HOME="$DEMO" "$BUILD/program/vornix" "$@"
