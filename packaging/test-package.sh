#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks what it holds and what it depends on,
# unpacks it into a scratch root and starts the unpacked program without a display: with /jo on
# a fresh per-user folder (filled, database created), on a folder with the trader's own
# template (kept), and without /jo (refused with the message about a graphical session).
# usage: test-package.sh BUILD_DIR CPACK
set -euo pipefail
build=$1
cpack=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack did not build the package"
fi
debs=("$work"/out/vornix_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one vornix_*.deb, got: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"

# Contents: every expected path, executables executable, nothing of the development folder.
dpkg-deb -c "$deb" > "$work/contents"
expected=(
  "-rwxr-xr-x ./usr/bin/vornix"
  "-rwxr-xr-x ./usr/lib/vornix/vornix"
  "-rw-r--r-- ./usr/lib/vornix/vornix-package"
  "-rw-r--r-- ./usr/lib/vornix/vornix.pdf"
  "-rw-r--r-- ./usr/lib/vornix/vornix.html"
  "-rw-r--r-- ./usr/lib/vornix/README.md"
  "-rw-r--r-- ./usr/share/applications/vornix.desktop"
  "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/vornix.svg"
  "-rw-r--r-- ./usr/share/icons/hicolor/48x48/apps/vornix.png"
  "-rw-r--r-- ./usr/share/icons/hicolor/256x256/apps/vornix.png"
  "-rw-r--r-- ./usr/share/man/man1/vornix.1.gz"
  "-rw-r--r-- ./usr/share/doc/vornix/copyright"
)
for t in "$(dirname "$0")"/../templates/*.vxr; do
  expected+=("-rw-r--r-- ./usr/lib/vornix/$(basename "$t")")
done
for e in "${expected[@]}"; do
  mode=${e%% *}
  path=${e#* }
  line=$(awk -v p="$path" '$6 == p' "$work/contents")
  [[ -n $line ]] || fail "the package lacks $path"
  [[ $line == "$mode "* ]] || fail "$path has the wrong mode: $line"
done
if grep -E 'eet-testservice|demo-setup|eetlite\.db3|\.INI$|/tests?/' "$work/contents"; then
  fail "the package holds files of the development build"
fi

# Depends: what dpkg-shlibdeps found and the run-time Qt plugins it cannot see.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for d in libqt6widgets6 libqt6sql6 libcurl4 libqt6sql6-sqlite qt6-qpa-plugins; do
  grep -Eq "(^|[,|] *)$d( |,|\$)" <<< "$depends" || fail "Depends lacks $d"
done

# The unpacked program, started through the launcher with nothing of this environment.
root=$work/root
dpkg -x "$deb" "$root"
run() { env -i PATH=/usr/bin:/bin "$@"; }

# 1. A fresh user: /jo without a display fills ~/.local/share/vornix and creates the database.
home=$work/home
mkdir -p "$home"
status=0
run HOME="$home" "$root/usr/bin/vornix" /jo > "$work/run1.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/run1.log" >&2; fail "vornix /jo ended with $status"; }
data=$home/.local/share/vornix
for f in eetlite.db3 vornix.pdf README.md "${expected[@]##*/}"; do
  case $f in vornix | vornix-package | *.desktop | *.svg | *.png | *.gz | copyright) continue ;; esac
  [[ -s $data/$f ]] || fail "the per-user folder lacks $f: $(ls -A "$data")"
done
[[ ! -e $data/vornix-package && ! -e $data/vornix ]] || fail "the program itself was copied to the user"
if command -v sqlite3 > /dev/null; then
  tables=$(sqlite3 "$data/eetlite.db3" .tables)
  [[ " $tables " =~ [[:space:]]eet[[:space:]] ]] || fail "eetlite.db3 has no table eet: $tables"
fi

# 2. XDG_DATA_HOME chooses the folder; the trader's own template survives.
xdg=$work/xdg
mkdir -p "$xdg/vornix"
echo "trader's own template" > "$xdg/vornix/uctenka.vxr"
status=0
run HOME="$home" XDG_DATA_HOME="$xdg" "$root/usr/bin/vornix" /jo > "$work/run2.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/run2.log" >&2; fail "vornix /jo with XDG_DATA_HOME ended with $status"; }
[[ $(cat "$xdg/vornix/uctenka.vxr") == "trader's own template" ]] || fail "the trader's template was replaced"
[[ -s $xdg/vornix/eetlite.db3 && -s $xdg/vornix/seznam.vxr ]] || fail "XDG_DATA_HOME/vornix was not filled"

# 3. VORNIX_HOME set by the user wins over both.
own=$work/own
status=0
run HOME="$home" XDG_DATA_HOME="$xdg" VORNIX_HOME="$own" "$root/usr/bin/vornix" /jo > "$work/run3.log" 2>&1 ||
  status=$?
[[ $status -eq 0 && -s $own/eetlite.db3 && -s $own/uctenka.vxr ]] || {
  cat "$work/run3.log" >&2
  fail "VORNIX_HOME was not used (status $status)"
}

# 4. Without /jo and without a display: a clear message and a non-zero status, not a crash.
status=0
run HOME="$home" "$root/usr/bin/vornix" > "$work/run4.log" 2>&1 || status=$?
[[ $status -eq 1 ]] || { cat "$work/run4.log" >&2; fail "without a display vornix ended with $status, not 1"; }
grep -q "grafické prostředí" "$work/run4.log" && grep -q "graphical session" "$work/run4.log" &&
  grep -q "xvfb-run" "$work/run4.log" || { cat "$work/run4.log" >&2; fail "no message about the display"; }
echo "package test passed"
