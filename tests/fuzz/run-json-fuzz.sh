#!/usr/bin/env bash
# Builds the JSON decoder fuzzer with clang (libFuzzer + ASan + UBSan) and runs it.
#   tests/fuzz/run-json-fuzz.sh [SECONDS]     default 60
# The seed corpus in tests/fuzz/json-corpus is copied to a scratch folder, so runs leave the
# repository unchanged.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds=${1:-60}
out="$root/build-fuzz"
mkdir -p "$out"
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$root" "$root/core/base/JSON.cpp" "$root/tests/fuzz/json_fuzz.cpp" \
    $(pkg-config --cflags --libs icu-uc) -o "$out/json_fuzz"
work="$out/json-corpus"
rm -rf "$work"
cp -r "$root/tests/fuzz/json-corpus" "$work"
# The fuzzer runs beside the builds and the sanitizer tests: on a loaded machine one input can
# wait for the processor far longer than it takes to decode (a loaded machine once took 14 s over
# an input that decodes in milliseconds). A decoder that loops forever stays stuck past any
# bound, so the bound is a generous two minutes. What the fuzzer writes about a failure goes
# into build-fuzz/.
"$out/json_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=120 -artifact_prefix="$out/" -print_final_stats=1 "$work" \
    2> "$out/json_fuzz.log" || { tail -n 60 "$out/json_fuzz.log"; echo "JSON fuzzer found a failure" >&2; exit 1; }
tail -n 12 "$out/json_fuzz.log" | grep -E 'stat::number_of_executed_units|Done' || true
echo "JSON fuzzer: clean after ${seconds}s"
