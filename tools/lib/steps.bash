# Shared by tools/test and tools/slow-test (sourced, not run): the job count, the timed steps
# and the build of one preset with its ctest run.

source "$(dirname "${BASH_SOURCE[0]}")/jobs.bash"

timings=()
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
# Sets cpu to the processor seconds of every finished child so far (`times` must run in this
# shell, not in a subshell). A step's share, halved, is what it would take on a two-core
# machine when it keeps both cores busy.
child_cpu() {
  times >"$times_file"
  cpu=$(tail -n 1 "$times_file" | tr 'ms' '  ' | awk '{ print $1 * 60 + $2 + $3 * 60 + $4 }')
}

step() {  # name command...
  local name=$1 start=$SECONDS cpu
  shift
  child_cpu
  local cpu_before=$cpu
  echo "== $name"
  "$@"
  child_cpu
  timings+=("$(printf '%5ds %6.0fs  %s' $((SECONDS - start)) "$(awk -v a="$cpu" -v b="$cpu_before" 'BEGIN { print a - b }')" "$name")")
}

build_and_test() {  # preset [ctest args]
  local preset=$1
  shift
  cmake --preset "$preset" -DVIRUS_WERROR="$werror" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" "$@"
}

report() {
  echo "== all passed ($jobs jobs)"
  echo " wall    cpu  step"
  printf '%s\n' "${timings[@]}"
}
