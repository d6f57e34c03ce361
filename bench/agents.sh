#!/usr/bin/env bash
# Lead distribution at volume: opening 200,000 leads, giving 10,000 of them to five
# consultants and taking them back, beside one statement per lead. Starts a private
# MariaDB of its own and stops it again.
#   bench/agents.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cmake --build "$build" --target bench_agents_distribution -j"${JOBS:-2}" >/dev/null

tmp=$(mktemp -d /tmp/vanto-bench.XXXXXX)
port=$((36000 + RANDOM % 2000))
cleanup() {
    "$top/scripts/db" stop "$tmp/db" >/dev/null 2>&1 || true
    rm -rf "$tmp"
}
trap cleanup EXIT
"$top/scripts/db" start "$tmp/db" "$port" >/dev/null
"$top/scripts/db" load "$tmp/db" "$port" "$top/sql/vanto.sql" "$top/sql/vantodata.sql" >/dev/null

export VANTO_TEST_DB_HOST=127.0.0.1 VANTO_TEST_DB_PORT=$port
export VANTO_TEST_DB_ROOT_PASSWORD=${VANTO_DB_ROOT_PASSWORD:-vanto-root}
export VANTO_TEST_DB_USER=vanto VANTO_TEST_DB_PASSWORD=${VANTO_DB_PASSWORD:-vanto-server}
export VANTO_TEST_DIR_USER=vantodir VANTO_TEST_DIR_PASSWORD=${VANTO_DIR_PASSWORD:-vanto-directory}
export QT_QPA_PLATFORM=offscreen
"$build/bench/bench_agents_distribution"
