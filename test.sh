#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test:
#   1. the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/),
#   2. the JSON decoder fuzzer for a short while (build-fuzz/),
#   3. every test of the main build (build/); display tests run under xvfb-run.
# Exits non-zero when anything failed; the last lines are ctest's summary of the main build.
set -uo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumora_ensure_packages || exit 1
lumora_ensure_test_locale

export LUMORA_TEST_RUN=1
export OMP_THREAD_LIMIT=1
jobs=$(lumora_jobs)
status=0

echo "== sanitizer build (unit tests)"
if lumora_build "$LUMORA_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON; then
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$LUMORA_ROOT/build-asan" -L unit --output-on-failure -j "$jobs" || status=1
else
    echo "sanitizer build failed" >&2; status=1
fi

echo "== JSON decoder fuzzing"
"$LUMORA_ROOT/tests/fuzz/run-json-fuzz.sh" "${LUMORA_FUZZ_SECONDS:-60}" || status=1

echo "== main build"
if ! lumora_build "$LUMORA_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
    echo "build failed" >&2; exit 1
fi
xvfb-run -a -s "-screen 0 3840x2160x24" \
    ctest --test-dir "$LUMORA_ROOT/build" --output-on-failure -j "$jobs" || status=1
exit $status
