#!/usr/bin/env bash
# Start-up benchmark: process start to window shown, under Xvfb, median of N runs, and the
# resident memory once the window is up.  bench/startup.sh [RUNS]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/lib.sh"
ensure_packages "${RUN_PACKAGES[@]}" xvfb xauth xdotool
RUNS=${1:-10}
BUILD="$ROOT/build/release"
configure "$BUILD" -DCMAKE_BUILD_TYPE=Release -DLUMETRA_BUILD_TESTS=OFF -DLUMETRA_BUILD_BENCH=OFF
cmake --build "$BUILD" --target lumetra -j "$(jobs)" >/dev/null
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -s "$BUILD/lumetra" "$RUNS" <<'INNER'
program=$1
runs=$2
times=()
rss=()
for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$program" 2>/dev/null &
    pid=$!
    # Poll quickly: xdotool's own --sync waits half a second between looks.
    until xdotool search --onlyvisible --name '^Lumetra$' >/dev/null 2>&1; do
        sleep 0.01
    done
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
    sleep 0.5
    rss+=($(awk '/VmRSS/ {print $2}' /proc/$pid/status))
    kill -TERM $pid
    wait $pid || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "start to window shown: median $(median "${times[@]}") ms over $runs runs (all: ${times[*]})"
echo "resident memory after start-up: median $(median "${rss[@]}") KiB"
INNER
