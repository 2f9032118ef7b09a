#!/usr/bin/env bash
# Fuzzes the host's reader of the capture helper's event lines with libFuzzer (clang) for the
# given number of seconds (default 180). Inputs that crash it are copied into
# host/tests/native_recorder/line-regressions, which the unit tests replay. Needs Debian's clang
# and libclang-rt-14-dev (libFuzzer), which the tests themselves do not.
# Usage: host/fuzz/run-helper-line-fuzz.sh [SECONDS]
set -euo pipefail
host=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
work=$(mktemp -d /tmp/orvane-line-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT

src=$host/src
common=$host/../common/src
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" -I"$common" \
  "$host/fuzz/HelperLineFuzz.cpp" "$src/native_recorder/HelperLine.cpp" \
  "$common/common/Utf8.cpp" "$common/common/HelperEventParser.cpp" \
  "$common/common/HelperEvent.cpp" "$common/common/JsonText.cpp" -o "$work/fuzz"

mkdir -p "$work/corpus"
i=0
for seed in '{"type":"started"}' '{"type":"level","mic":0.5,"system":0.25,"t":1.5}' \
  '{"t":1e-7,"system":-0,"mic":3.4028234663852886e38,"type":"level","x":[{"a":null}]}' \
  '{"type":"done","path":"\/tmp\/\u0417\ud83d\ude00\/audio.m4a","t":5.1}' \
  '{"type":"error","message":"finish failed: exportFailed(\"x\")"}'; do
  printf '%s' "$seed" >"$work/corpus/seed$((i++))"
done

status=0
(cd "$work" && ./fuzz -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 corpus) ||
  status=$?
for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
  [ -e "$crash" ] || continue
  cp "$crash" "$host/tests/native_recorder/line-regressions/"
  echo "kept $(basename "$crash")"
done
exit $status
