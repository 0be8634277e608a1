# Sourced by every tool that builds: the job count. Other engineers share this machine: at most
# 8 jobs unless VIRUS_JOBS says otherwise (a CI machine of its own sets VIRUS_JOBS=$(nproc)).
jobs=${VIRUS_JOBS:-$(nproc)}
if [ -z "${VIRUS_JOBS:-}" ] && [ "$jobs" -gt 8 ]; then jobs=8; fi
[[ "$jobs" =~ ^[1-9][0-9]*$ ]] || { echo "VIRUS_JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
