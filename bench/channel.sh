#!/usr/bin/env bash
# Upload and download of a 50 MB announcement over the command channel on loopback,
# against the call-server simulator, beside cp of the same file (ratio = channel speed /
# cp speed). Starts a private MariaDB and the simulator of its own and stops them again.
# Runs twice: first as the machine is, then with two busy processes beside it the whole
# time (LOAD=n changes how many; LOAD=0 skips that pass), as other work on an operator's
# PC would; the load average is printed before and after each pass. The goal for the
# window thread's longest pause is 50 ms both ways.
#   bench/channel.sh [SIZE_MB]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
size=${1:-50}
cmake --build "$build" --target bench_channel_transfer vanto-callserver -j"${JOBS:-2}" >/dev/null

tmp=$(mktemp -d /tmp/vanto-bench.XXXXXX)
port=$((36000 + RANDOM % 2000))
ws=$((38000 + RANDOM % 2000))
busy=()
cleanup() {
    for b in "${busy[@]}"; do kill "$b" 2>/dev/null || true; done
    [ -n "${sim:-}" ] && kill "$sim" 2>/dev/null || true
    "$top/scripts/db" stop "$tmp/db" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
"$top/scripts/db" start "$tmp/db" "$port" >/dev/null
"$top/scripts/db" load "$tmp/db" "$port" "$top/sql/vantodata.sql"

# A WAV header and noise, like a long announcement.
head -c $((size * 1024 * 1024)) /dev/urandom >"$tmp/intro.wav"
VANTO_DB_PASSWORD=${VANTO_DB_PASSWORD:-vanto-server} \
    ${SIM_WRAP:-} "$build/tools/callserver/vanto-callserver" --db-host 127.0.0.1 --db-port "$port" \
    --db-user vanto --db-name vantodata --ws-address 127.0.0.1 --ws-port "$ws" \
    --folder "$tmp/server" --max-message-kb $(((size + 16) * 1024)) --tick-ms 1000 \
    >"$tmp/callserver.log" 2>&1 &
sim=$!
# (the simulator is stopped by cleanup)
for _ in $(seq 1 50); do
    grep -q listening "$tmp/callserver.log" 2>/dev/null && break
    sleep 0.1
done
transfer() {
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    QT_QPA_PLATFORM=offscreen ${BENCH_WRAP:-} "$build/bench/bench_channel_transfer" --port "$ws" \
        --file "$tmp/intro.wav" --work "$tmp/console" --runs "${RUNS:-3}"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}
echo "== no load of its own beside it"
transfer
load=${LOAD:-2}
if [ "$load" -gt 0 ]; then
    for _ in $(seq 1 "$load"); do
        sh -c 'while :; do :; done' &
        busy+=($!)
    done
    echo "== CPU load beside it: $load busy processes"
    transfer
    for b in "${busy[@]}"; do kill "$b" 2>/dev/null || true; done
    busy=()
fi
