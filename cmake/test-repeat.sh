#!/usr/bin/env bash
# The flake finder: runs the whole CTest suite of a build folder again and again, as `make test` runs it, and says
# which cases failed and how often, with each run's time and the machine's load. A case that fails here without a
# fault is a fault of the test.
#
#   cmake/test-repeat.sh [--runs N] [--load] [--cores LIST] [--jobs N] BUILD
#
# --load keeps every core of the machine busy for the whole campaign (stress-ng, one CPU worker per core).
# --cores LIST pins the suite to those cores (taskset -c LIST), as a two-core machine runs it. CTest runs three
# entries at once per core it may use, as `make test` does, unless --jobs says otherwise. Each run's output is kept in
# BUILD/test-repeat/run-N.log. The exit code is 0 only when every run passed.
set -eu

runs=10
load=0
cores=""
jobs=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --load) load=1; shift ;;
    --cores) cores="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -*) echo "test-repeat: unknown option $1" >&2; exit 2 ;;
    *) build="$1"; shift ;;
  esac
done
[ -n "${build:-}" ] && [ -f "$build/CTestTestfile.cmake" ] ||
  { echo "usage: $0 [--runs N] [--load] [--cores LIST] [--jobs N] BUILD (a configured build folder)" >&2; exit 2; }
case "$runs" in '' | *[!0-9]*) echo "test-repeat: --runs takes a number" >&2; exit 2 ;; esac

pin=()
if [ -n "$cores" ]; then
  pin=(taskset -c "$cores")
  "${pin[@]}" true || { echo "test-repeat: taskset cannot pin to cores $cores" >&2; exit 2; }
fi
[ -n "$jobs" ] || jobs=$((3 * $("${pin[@]}" nproc)))

logs="$build/test-repeat"
rm -rf "$logs"
mkdir -p "$logs"
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/wine-template.sh" "$build/wineprefix-template"

stress_pid=""
sampler_pid=""
stop() {
  for pid in $sampler_pid $stress_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  sampler_pid=""
  stress_pid=""
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
if [ "$load" = 1 ]; then
  command -v stress-ng >/dev/null || { echo "test-repeat: --load needs stress-ng (cmake/install-deps.sh)" >&2; exit 2; }
  stress-ng --cpu "$(getconf _NPROCESSORS_ONLN)" --quiet </dev/null >/dev/null 2>&1 &
  stress_pid=$!
  sleep 5  # the load average follows in about a minute; the cores are busy at once
fi

echo "test-repeat: $runs run(s) of ctest -j $jobs in $build${cores:+, pinned to cores $cores}$([ "$load" = 1 ] && echo ", every core busy (stress-ng)")"
failed_runs=0
for run in $(seq "$runs"); do
  log="$logs/run-$run.log"
  # The one-minute load average every 5 s of the run: its highest and its mean.
  (while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done) >"$logs/load-$run.txt" &
  sampler_pid=$!
  start=$(date +%s)
  rc=0
  "${pin[@]}" ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 >"$log" 2>&1 </dev/null || rc=$?
  seconds=$(($(date +%s) - start))
  kill "$sampler_pid" 2>/dev/null || true
  wait "$sampler_pid" 2>/dev/null || true
  sampler_pid=""
  loadavg=$(awk '{ s += $1; if ($1 > m) m = $1 } END { printf "load %.1f mean, %.1f highest", s / NR, m }' \
    "$logs/load-$run.txt")
  # A failed case is one GoogleTest line "[  FAILED  ] Suite.Case (N ms)" in the block of the entry that ran it; an
  # entry that failed without one (a crash, the time limit, a script) counts as the entry itself.
  awk -v run="$run" '
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { entry = $4 }
    /^\[  FAILED  \] .* \([0-9]+ ms\)$/ { print $4 " (" entry ")"; cases[entry] = 1 }
    /^The following tests FAILED:/ { listing = 1; next }
    listing && /^[ \t]+[0-9]+ - / {
      name = $3; reason = $0; sub(/^[^(]*\(/, "", reason); sub(/\)$/, "", reason)
      if (!(name in cases)) print name " (the entry: " reason ")"
    }
  ' "$log" >"$logs/failed-$run.txt"
  if [ "$rc" -eq 0 ] && [ ! -s "$logs/failed-$run.txt" ]; then
    echo "run $run: passed in ${seconds} s ($loadavg)"
  else
    failed_runs=$((failed_runs + 1))
    [ -s "$logs/failed-$run.txt" ] || echo "ctest ended with $rc (see $log)" >"$logs/failed-$run.txt"
    echo "run $run: FAILED in ${seconds} s ($loadavg): $(paste -sd, "$logs/failed-$run.txt" | sed 's/,/, /g')"
  fi
done
stop

echo "test-repeat: $((runs - failed_runs)) of $runs run(s) passed"
if [ "$failed_runs" -gt 0 ]; then
  echo "failed cases, with the number of runs each failed in:"
  cat "$logs"/failed-*.txt | sort | uniq -c | sort -rn
  exit 1
fi
