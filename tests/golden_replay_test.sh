#!/usr/bin/env bash
# The golden session: a long recorded game replayed headless must pass every checkpoint of the
# recording and end exactly in the expected state, entities and event log
# (tests/golden/session.json); a rule change shows as the first checkpoint that differs. The
# replay keeps its save in memory: on an empty data folder and on a used one it plays the same
# and leaves the used one as it was. A one-line edit of the input is named at its checkpoint.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
tests=$2
golden=$tests/golden/session.rec
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

status=0
"$virus" --headless --data-dir "$work/empty" --replay "$golden" --dump "$work/replay.json" \
  2>"$work/err" || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/err" >&2
  fail "the golden recording does not replay (exit $status); if a rule changed on purpose, raise" \
       "kRulesNumber in src/sim/rules_data.h and run tools/golden-update"
fi
/usr/bin/python3 "$tests/golden/compare.py" "$tests/golden/session.json" "$work/replay.json"
[ ! -e "$work/empty/save.ini" ] || fail "the replay wrote a save into the data folder"

# A folder a player has used: the replay neither reads nor writes its save.
"$virus" --headless --data-dir "$work/used" --scenario "$tests/scenarios/outbreak_win.scn" >/dev/null
cp "$work/used/save.ini" "$work/used.before"
"$virus" --headless --data-dir "$work/used" --replay "$golden" --dump "$work/used.json"
cmp -s "$work/replay.json" "$work/used.json" || fail "the replay on a used data folder plays another game"
cmp -s "$work/used/save.ini" "$work/used.before" || fail "the replay changed the player's save"

# Drop the first press of key 1 (a DNA pickup): the first checkpoint after it must be named.
line=$(grep -n '^key 1 down$' "$golden" | head -1 | cut -d: -f1)
sed "${line}d" "$golden" >"$work/edited.rec"
expected=$(tail -n "+$line" "$work/edited.rec" | grep -m1 '^check ' | cut -d' ' -f2)
status=0
"$virus" --headless --replay "$work/edited.rec" 2>"$work/edited.err" >/dev/null || status=$?
[ "$status" -eq 1 ] || fail "the edited recording ended with $status, not 1"
grep -q "parts from the recording at frame $expected " "$work/edited.err" ||
  fail "the edit was not named at frame $expected: $(cat "$work/edited.err")"
echo "ok: the golden recording replays through $(grep -c '^check ' "$golden") checkpoints to its expected end"
