#!/usr/bin/env bash
# The programs that only run the rules load no window, font or sound library: neither the
# headless program nor the score server.
# Arguments: the programs to look at.
set -euo pipefail
for program in "$@"; do
  found=$(ldd "$program" | grep -iE 'libSDL|libX11|libxcb|libfontconfig|libfreetype|libasound|libpulse' || true)
  if [ -n "$found" ]; then
    echo "FAIL: $program loads window, font or sound libraries:" >&2
    echo "$found" >&2
    exit 1
  fi
  echo "ok: $program loads $(ldd "$program" | wc -l) libraries, none of a window, font or sound"
done
