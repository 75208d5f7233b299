#!/usr/bin/env bash
# Start-up benchmark: process start to window shown, under Xvfb, for lumetra and for a bare
# frameless Qt window (the anchor), started in turns; medians of N runs each, their ratio, and
# the resident memory once each window is up: in all, against lumetra's goal, and by kind of
# mapping (read from /proc/PID/smaps at the same moment) to show what takes it.
#   bench/startup.sh BUILD_DIR [RUNS]
# BUILD_DIR is an existing build (Release, with the benchmarks): this script builds and
# installs nothing.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [RUNS]" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
RUNS=${2:-10}
for program in "$BUILD/lumetra" "$BUILD/bench/startup/bare_window"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: build the targets lumetra and bare_window in $BUILD" >&2
        exit 1
    fi
done
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing (Debian packages xvfb, xauth and xdotool)" >&2
        exit 1
    fi
done
xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -s "$BUILD" "$RUNS" <<'INNER'
set -euo pipefail
build=$1
runs=$2
declare -A times rss
# Both start with a temp folder of their own: the browser profiles of other runs on this machine
# would make lumetra's start-up sweep of left-behind profiles, and its cost, depend on them.
TMPDIR=$(mktemp -d)
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
# Lumetra's start-up memory goal, in MiB (1024 KiB, as /proc counts).
goal_mib=30
# The kinds of mapping, in the order shown; kind() below sorts each mapping into one.
kinds="heap anonymous window-pixels qt-libraries fonts-and-text program other-libraries other"
# Resident KiB by kind of one process, as "kind=KiB ..." in the order of $kinds.
by_kind() {
    awk -v program="$2" -v kinds="$kinds" '
        function kind(path) {
            if (path == "[heap]") return "heap"
            if (path == "" || path == "[stack]" || path ~ /^\[anon/) return "anonymous"
            if (path ~ /^\/memfd:|^\/SYSV|^\/dev\/shm\//) return "window-pixels"
            if (path ~ /\/libQt6[^\/]*\.so/ || path ~ /\/qt6\/plugins\//) return "qt-libraries"
            if (path ~ /\.(ttf|otf|ttc|pfb|pfa|t1)$/ || path ~ /fontconfig\/.*cache/ ||
                path ~ /\/lib(harfbuzz|freetype|fontconfig|graphite2)\.so/) return "fonts-and-text"
            if (path == program) return "program"
            if (path ~ /\.so[.0-9]*$/) return "other-libraries"
            return "other"
        }
        /^[0-9a-f]+-[0-9a-f]+ / { path = $6; for (i = 7; i <= NF; i++) path = path " " $i; next }
        /^Rss:/ { kb[kind(path)] += $2 }
        END { n = split(kinds, k, " "); for (i = 1; i <= n; i++) printf "%s=%d ", k[i], kb[k[i]] + 0 }
    ' "/proc/$1/smaps"
}
declare -A kind_rss
# One start: the time until a visible window of that title exists, and its resident memory
# half a second later.
measure() {
    local name=$1 program=$2 title=$3 start end pid status
    start=$(date +%s%N)
    "$program" 2>/dev/null &
    pid=$!
    # Poll quickly: xdotool's own --sync waits half a second between looks.
    until xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; do
        if ! kill -0 $pid 2>/dev/null; then
            wait $pid && status=0 || status=$?
            echo "$program ended (exit code $status) before its window showed" >&2
            exit 1
        fi
        sleep 0.005
    done
    end=$(date +%s%N)
    times[$name]+="$(((end - start) / 1000000)) "
    sleep 0.5
    rss[$name]+="$(awk '/VmRSS/ {print $2}' /proc/$pid/status) "
    local entry
    for entry in $(by_kind $pid "$program"); do
        kind_rss[$name:${entry%%=*}]+="${entry#*=} "
    done
    kill -TERM $pid
    wait $pid || true
}
median() { printf '%s\n' $1 | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for ((i = 0; i < runs; i++)); do
    measure lumetra "$build/lumetra" Lumetra
    measure bare "$build/bench/startup/bare_window" "Bare window"
done
for name in lumetra bare; do
    echo "$name: start to window shown, median $(median "${times[$name]}") ms over $runs runs" \
        "(all: ${times[$name]% }); resident memory, median $(median "${rss[$name]}") KiB"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "start-up: $(ratio "$(median "${times[lumetra]}")" "$(median "${times[bare]}")")x the bare" \
    "window; resident memory: $(ratio "$(median "${rss[lumetra]}")" "$(median "${rss[bare]}")")x"
awk -v kib="$(median "${rss[lumetra]}")" -v goal="$goal_mib" 'BEGIN {
    mib = kib / 1024
    printf "lumetra resident memory: %.1f MiB (goal ≤ %d MiB): %s\n", mib, goal,
        mib <= goal ? "met" : sprintf("not met, %.1f MiB over", mib - goal)
}'
echo "resident memory by kind, median KiB: lumetra, bare window, difference"
for kind in $kinds; do
    l=$(median "${kind_rss[lumetra:$kind]}")
    b=$(median "${kind_rss[bare:$kind]}")
    printf '  %-16s %7d %7d %+7d\n' "$kind" "$l" "$b" $((l - b))
done
INNER
