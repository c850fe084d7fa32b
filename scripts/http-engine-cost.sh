#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Instructions per request of the HTTP engine against plain libcurl with one
# reused handle, over keep-alive loopback HTTP, counted by callgrind: unlike
# times, the counts hold on a busy machine. Each path runs twice, with
# FEW and MANY requests; the difference divided by the difference in requests
# leaves out start and shutdown. Client threads only: the program's main
# thread and, for the engine, its thread; the server's threads are not counted.
#
#   scripts/http-engine-cost.sh [build folder] [in flight...]
set -euo pipefail
BUILD_DIR=${1:-build}
shift || true
IN_FLIGHT=${*:-1 8}
BENCH=$BUILD_DIR/bench/bench_HttpEngineBench
FEW=100
MANY=300
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh)"; exit 1; }
[ -x "$BENCH" ] || { echo "build $BENCH first: make build TARGETS=bench_HttpEngineBench"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Instructions of the client threads of one run.
client_instructions() {
    local path=$1 requests=$2 out="$WORK/$1-$2" total=0
    mkdir -p "$out"
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/cg" \
        "$BENCH" --fetch="$path" "$requests" >/dev/null 2>"$out/log" || { cat "$out/log"; exit 1; }
    for file in "$out"/cg-*; do
        # Thread 1 is the main thread; the engine's thread is the one running its loop.
        if [[ $file == *-01 ]] || grep -q "HttpEngineCore::run()" "$file"; then
            total=$((total + $(awk '/^summary:/ {print $2; exit}' "$file")))
        fi
    done
    echo "$total"
}

per_request() {
    local few many
    few=$(client_instructions "$1" $FEW)
    many=$(client_instructions "$1" $MANY)
    echo $(((many - few) / (MANY - FEW)))
}

plain=$(per_request plain)
echo "plain libcurl, one reused handle: $plain instructions per request"
for k in $IN_FLIGHT; do
    engine=$(per_request "engine:$k")
    echo "engine, $k in flight: $engine instructions per request ($(awk "BEGIN {printf \"%.2f\", $engine / $plain}") of plain)"
done
