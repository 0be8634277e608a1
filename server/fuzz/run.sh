#!/usr/bin/env bash
# Runs the fuzz target over the seed corpus: briefly in CI, longer by hand.
#   run.sh FUZZER SEED_DIR [libFuzzer options, e.g. -max_total_time=600]
set -euo pipefail
fuzzer="$1" seeds="$2"
shift 2
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# New inputs go to a scratch folder; the seeds in the tree stay as they are.
"$fuzzer" -max_len=4096 -artifact_prefix="$work/" -print_final_stats=1 "$@" "$work" "$seeds" 2>&1 |
  grep -E 'stat::|ERROR|SUMMARY|Done|crash|leak|abort' || true
exit "${PIPESTATUS[0]}"
