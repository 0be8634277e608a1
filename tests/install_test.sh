#!/usr/bin/env bash
# `cmake --install` into a fresh folder: the installed program reports its version, finds its
# art beside its bin/ folder when run from elsewhere (a scenario ends exactly as in the build
# tree), a headless run plays the same game whatever art it finds, and the window refuses art
# that is missing; the menu entry and metainfo validate.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
tests=$2
build=$(dirname "$virus")
while [ ! -f "$build/CMakeCache.txt" ]; do
  [ "$build" != / ] || { echo "FAIL: no build folder above $virus"; exit 1; }
  build=$(dirname "$build")
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }
installed=$work/prefix/bin/virus
[ -x "$installed" ] || fail "no bin/virus installed"
[ -f "$work/prefix/share/virus/images/s_logo.svg" ] || fail "no art in share/virus/images"
for f in share/applications/com.example.virus.desktop share/metainfo/com.example.virus.metainfo.xml \
         share/icons/hicolor/scalable/apps/com.example.virus.svg share/doc/virus/copyright; do
  [ -f "$work/prefix/$f" ] || fail "$f not installed"
done
version=$(grep '^CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
[ "$("$installed" --version)" = "virus $version" ] || fail "--version says '$("$installed" --version)'"

# Run from a folder that has nothing of the source or build tree in sight.
mkdir "$work/elsewhere"
run() {  # name binary [env...]
  local name=$1 bin=$2
  shift 2
  (cd "$work/elsewhere" && env -u VIRUS_ASSETS "$@" "$bin" --headless --data-dir "$work/data_$name" \
    --scenario "$tests/scenarios/outbreak_win.scn" --dump "$work/$name.json")
}
run build "$virus"
run installed "$installed"
cmp -s "$work/build.json" "$work/installed.json" || fail "the installed program plays differently (art not found?)"
mkdir "$work/no_art"
run override "$installed" VIRUS_ASSETS="$work/no_art"
cmp -s "$work/installed.json" "$work/override.json" || fail "a headless run without art plays another game"
# A window would draw another game than it plays: it says where it looked, and stops.
status=0
(cd "$work/elsewhere" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy VIRUS_ASSETS="$work/no_art" \
  "$installed" --data-dir "$work/data_window" --frames 1) 2>"$work/window.err" || status=$?
[ "$status" -eq 2 ] || fail "the window without art ended with $status, not 2"
grep -q "$work/no_art/images" "$work/window.err" || fail "the window did not name the art folder: $(cat "$work/window.err")"

if command -v desktop-file-validate >/dev/null && command -v appstreamcli >/dev/null; then
  desktop-file-validate "$work/prefix/share/applications/com.example.virus.desktop"
  appstreamcli validate --no-net --pedantic "$work/prefix/share/metainfo/com.example.virus.metainfo.xml"
else
  echo "note: desktop-file-validate or appstreamcli missing (tools/bootstrap installs them)"
fi
echo "ok: installed program $version finds its art; menu entry and metainfo valid"
