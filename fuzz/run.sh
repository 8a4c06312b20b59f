#!/bin/sh
# fuzz/run.sh NAME [SECONDS]
#
# One libFuzzer run of the target NAME (default 180 seconds, one process), after
# `cmake --preset fuzz && cmake --build --preset fuzz -j2`. New inputs go into
# build/fuzz/corpus/NAME (the committed seeds in fuzz/corpus/NAME are only read); a crash, a
# hang (an input that takes longer than 10 seconds) or a leak is written to
# build/fuzz/findings/NAME/. The last line says how many inputs ran.
set -eu
name=${1:?usage: fuzz/run.sh NAME [SECONDS]}
seconds=${2:-180}
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build/fuzz/bin/fuzz_$name
work=$root/build/fuzz/corpus/$name
findings=$root/build/fuzz/findings/$name
[ -x "$program" ] || { echo "no $program: cmake --preset fuzz && cmake --build --preset fuzz -j2" >&2; exit 2; }
mkdir -p "$work" "$findings"
log=$root/build/fuzz/$name.log
# The process keeps going after a finding, so one run reports every kind it meets.
status=0
"$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
# Fork mode's status lines start with the number of inputs run so far.
runs=$(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
echo "$name: $runs inputs in $seconds s, findings: $(ls "$findings" | wc -l) (log: $log, status $status)"
