#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test:
#   1. the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/),
#   2. the JSON decoder fuzzer for a short while (build-fuzz/),
#   3. every test of the main build (build/); display tests run under xvfb-run.
# Exits non-zero when anything failed; the last lines say how each step ended and name every
# failed test, so that the tail of a long log is enough to see what went wrong.
set -uo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumora_ensure_packages || exit 1
lumora_ensure_qc_packages || exit 1
lumora_ensure_test_locale

export LUMORA_TEST_RUN=1
export OMP_THREAD_LIMIT=1
# The test doubles and fixture servers are Python scripts started through `env python3`. A version
# manager's shim in front of the interpreter (pyenv's takes about a second a start, several on a
# loaded machine) eats into the real-time tests of hangs and time-outs, so the tests get the
# interpreter itself, first on their PATH.
if python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) && [ -x "$python" ]; then
    mkdir -p "$LUMORA_ROOT/build-python"
    ln -sfn "$python" "$LUMORA_ROOT/build-python/python3"
    export PATH="$LUMORA_ROOT/build-python:$PATH"
fi
jobs=$(lumora_jobs)
status=0
summary=()
# step NAME STATUS: one line of the closing summary; a failed step fails the run.
step() {
    summary+=("$1: $2")
    case "$2" in ok | "ok (unchanged)") ;; *) status=1 ;; esac
}
# failed_tests TREE: the tests ctest's last run in TREE failed, one per line.
failed_tests() {
    local log="$1/Testing/Temporary/LastTestsFailed.log"
    [ -s "$log" ] && sed 's/^[0-9]*:/    failed: /' "$log"
}
finish() {
    echo "== summary"
    local line
    for line in "${summary[@]}"; do echo "$line"; done
    [ "$sanitizer_tests" = failed ] && failed_tests "$LUMORA_ROOT/build-asan"
    [ "$main_tests" = failed ] && failed_tests "$LUMORA_ROOT/build"
    exit $status
}
sanitizer_tests=skipped
main_tests=skipped

# A test step is skipped when nothing it tests has changed since it last passed in full: the same
# sources (committed and not), the same built programs and staged data, the same test list, the
# same system packages and LUMORA_ settings. LUMORA_RETEST=1 runs every step anyway (and a green
# run it forced counts as any other). A clean clone has no record, so it always runs everything.
fingerprint() {
    local tree="$1"
    {
        git -C "$LUMORA_ROOT" rev-parse 'HEAD^{tree}' 2>/dev/null || echo "no git"
        git -C "$LUMORA_ROOT" diff HEAD --binary 2>/dev/null
        git -C "$LUMORA_ROOT" ls-files -z -o --exclude-standard 2>/dev/null | (cd "$LUMORA_ROOT" && xargs -0 -r sha256sum)
        find "$tree/bin" "$tree/share" -type f -printf '%P %s %T@\n' 2>/dev/null | LC_ALL=C sort
        find "$tree" -name CTestTestfile.cmake -type f -print0 | LC_ALL=C sort -z | xargs -0 -r cat
        lumora_required_packages | xargs -r dpkg-query -W -f '${Package} ${Version}\n' 2>/dev/null
        cat "$LUMORA_ROOT/qc/node_modules/.package-lock.json" 2>/dev/null
        python3 --version 2>&1
        node --version 2>&1
        uname -r
        env | grep '^LUMORA_' | grep -v '^LUMORA_RETEST=' | LC_ALL=C sort
        echo "$*"
    } | sha256sum | cut -d' ' -f1
}
green_record() { echo "$1/Testing/lumora-green"; }
# unchanged TREE NAME FINGERPRINT: true (and says so) when TREE's tests last passed in full with
# that fingerprint.
unchanged() {
    [ "${LUMORA_RETEST:-0}" = 1 ] && return 1
    local record wanted stamp
    record=$(green_record "$1")
    [ -f "$record" ] || return 1
    read -r wanted stamp < "$record"
    [ "$wanted" = "$3" ] || return 1
    echo "$2: nothing they test changed since they all passed ($stamp); not run again (LUMORA_RETEST=1 runs them)"
}
# passed TREE FINGERPRINT: records the fingerprint that a green run was taken with.
passed() {
    mkdir -p "$1/Testing"
    echo "$2 $(date -u +%Y-%m-%dT%H:%M:%SZ)" > "$(green_record "$1")"
}

echo "== sanitizer build (unit tests)"
# Line tables are enough for sanitizer reports and much cheaper to build than full debug info.
# Only what the unit tests need: their programs and the tools they run (no benchmarks, no
# display programs).
if lumora_build "$LUMORA_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DLUMORA_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -- unit_tests; then
    sanitizer_build=ok
else
    echo "sanitizer build failed" >&2; sanitizer_build=failed
fi
step "sanitizer build" "$sanitizer_build"

# The fuzzer runs on one core while the sanitizer tests run and the main tree builds.
echo "== JSON decoder fuzzing (${LUMORA_FUZZ_SECONDS:-60}s, in the background)"
mkdir -p "$LUMORA_ROOT/build-fuzz"
fuzz_log="$LUMORA_ROOT/build-fuzz/run.log"
"$LUMORA_ROOT/tests/fuzz/run-json-fuzz.sh" "${LUMORA_FUZZ_SECONDS:-60}" > "$fuzz_log" 2>&1 &
fuzz_pid=$!

if [ "$sanitizer_build" = ok ]; then
    sanitizer_tests=ok
    sanitizer_fingerprint=$(fingerprint "$LUMORA_ROOT/build-asan" unit)
    if unchanged "$LUMORA_ROOT/build-asan" "sanitizer unit tests" "$sanitizer_fingerprint"; then
        sanitizer_tests="ok (unchanged)"
    else
        rm -f "$(green_record "$LUMORA_ROOT/build-asan")"
        # Unoptimised sanitizer programs run many times slower than the main tree's (a test of
        # fifteen chrome renders takes well over a minute on a quiet machine), so a test of this
        # tree counts as hung only after fifteen minutes.
        ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            ctest --test-dir "$LUMORA_ROOT/build-asan" -L unit --output-on-failure -j "$jobs" --timeout 900 || sanitizer_tests=failed
        [ "$sanitizer_tests" = ok ] && passed "$LUMORA_ROOT/build-asan" "$sanitizer_fingerprint"
    fi
    step "sanitizer unit tests" "$sanitizer_tests"
fi

echo "== main build"
main_build=ok
lumora_build "$LUMORA_ROOT/build" -DCMAKE_BUILD_TYPE=Release || main_build=failed

echo "== JSON decoder fuzzing result"
fuzz=ok
wait "$fuzz_pid" || fuzz=failed
cat "$fuzz_log"
step "JSON decoder fuzzing" "$fuzz"

step "main build" "$main_build"
if [ "$main_build" != ok ]; then
    echo "build failed" >&2; finish
fi
# WebKit sandboxes its web processes in user namespaces. Where the machine forbids them (a chroot,
# some containers) the web process dies at start; the WebKit tests only load loopback fixture
# pages, so there they run unsandboxed rather than not at all.
if ! unshare -U true 2>/dev/null; then
    echo "note: no user namespaces here; the WebKit tests run without the web-process sandbox"
    export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
# -noreset: an X server resets when its last client leaves, and refuses connections while it does;
# between display tests that happens often enough for a starting test to find no display.
main_tests=ok
main_fingerprint=$(fingerprint "$LUMORA_ROOT/build" all)
if unchanged "$LUMORA_ROOT/build" "main tests" "$main_fingerprint"; then
    main_tests="ok (unchanged)"
else
    rm -f "$(green_record "$LUMORA_ROOT/build")"
    xvfb-run -a -s "-screen 0 3840x2160x24 -noreset" \
        ctest --test-dir "$LUMORA_ROOT/build" --output-on-failure -j "$jobs" --timeout 300 || main_tests=failed
    [ "$main_tests" = ok ] && passed "$LUMORA_ROOT/build" "$main_fingerprint"
fi
step "main tests" "$main_tests"
finish
