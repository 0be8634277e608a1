#!/usr/bin/env bash
# The golden session: a long recorded game replayed headless must end exactly in the expected
# state, entities and event log (tests/golden/session.json); a rule change shows as a diff.
# Arguments: $1 the virus binary, $2 the tests folder.
set -euo pipefail
virus=$1
tests=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$virus" --headless --data-dir "$work/data" --scenario "$tests/golden/session.scn" \
  --dump "$work/replay.json"
/usr/bin/python3 "$tests/golden/compare.py" "$tests/golden/session.json" "$work/replay.json"
echo "ok: the golden session replays to its expected end"
