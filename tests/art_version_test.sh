#!/usr/bin/env bash
# The art's sizes are rules built into the program: a headless run plays the same game with the
# art, with none and with art of another version, and the window refuses to draw either of the
# last two, naming where it looked, with exit status 2.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
tests=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
art=$(dirname "$tests")/assets

mkdir -p "$work/empty/images" "$work/other"
cp -r "$art/images" "$work/other/images"
# The same picture drawn three times larger: another version of the art.
sed -i '1s/width="32" height="44"/width="96" height="132"/' "$work/other/images/s_human_1_100.svg"

headless() {  # name assets
  "$virus" --headless --assets "$2" --data-dir "$work/data_$1" \
    --scenario "$tests/scenarios/outbreak_win.scn" --dump "$work/$1.json"
}
headless art "$art"
for name in empty other; do
  headless "$name" "$work/$name"
  cmp -s "$work/art.json" "$work/$name.json" || fail "a headless run with the $name art plays another game"
done

for name in empty other; do
  status=0
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$virus" --assets "$work/$name" \
    --data-dir "$work/window_$name" --frames 1 2>"$work/$name.err" || status=$?
  [ "$status" -eq 2 ] || fail "the window with the $name art ended with $status, not 2"
  grep -q "$work/$name/images" "$work/$name.err" || fail "the window did not say where it looked: $(cat "$work/$name.err")"
done
grep -q "s_human_1_100.svg" "$work/other.err" || fail "the window did not name the file of another version"
echo "ok: the same game headless with any art; the window refuses art that is missing or of another version"
