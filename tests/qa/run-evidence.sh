#!/usr/bin/env bash
# run-evidence.sh GATE [OUTPUT]: one QA evidence run of the built application.
#
# Starts, on a private X display (xvfb-run, 3840x2160) with a temporary HOME and XDG folders, the
# fixture server (tests/www/server.py, ephemeral port, LUMORA_FIXTURE_URL=http://127.0.0.1:P/qa)
# and the stand-in capture driver (tests/fakes/capture-driver), then `lumora --qa-evidence` with
# LUMORA_QA_GATE=GATE (an empty GATE is the empty gate). Prints the QA log and the exit status,
# and exits with the application's status.
#
# OUTPUT (default: a new temporary folder) receives evidence/ (the evidence folder), store/ (the
# QA store), home/, tmp/ (the temporary folder of the run) and the logs of the application, the
# server and the driver.
#
# The environment may change the run:
#   LUMORA_FIXTURE_URL        used as given instead of the server's address
#   LUMORA_EVIDENCE_DIR       used as given instead of OUTPUT/evidence
#   LUMORA_QA_NO_STORE=1      LUMORA_QA_STORE is left unset
#   LUMORA_QA_SITE_MISSING=1  the server answers /qa/site/ with 404
#   LUMORA_FIXTURE_ROOT       used as given instead of tests/www/qa (the fixture targets' folder)
#   LUMORA_QA_NO_FIXTURE_ROOT=1  LUMORA_FIXTURE_ROOT is left unset
#   LUMORA_BIN_DIR            the folder of the built lumora (default: build/bin)
#   LUMORA_QA_TIMEOUT         seconds before the application is stopped (default 600)
#   LUMORA_QA_WRAPPER         words put in front of the application (a debugger's, say)
set -u

if [ $# -lt 1 ]; then
    echo "usage: $0 GATE [OUTPUT]" >&2
    exit 2
fi
gate=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

if [ -z "${LUMORA_QA_DISPLAY_READY:-}" ]; then
    output=${2:-$(mktemp -d "${TMPDIR:-/tmp}/lumora-qa.XXXXXX")}
    mkdir -p "$output" || exit 2
    output=$(cd "$output" && pwd)
    LUMORA_QA_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 3840x2160x24 -noreset" "${BASH_SOURCE[0]}" "$gate" "$output"
fi
output=$2
bin=${LUMORA_BIN_DIR:-$root/build/bin}

for folder in home config data cache runtime store tmp; do
    mkdir -p "$output/$folder" && chmod 700 "$output/$folder"
done
export HOME=$output/home XDG_CONFIG_HOME=$output/config XDG_DATA_HOME=$output/data
export XDG_CACHE_HOME=$output/cache XDG_RUNTIME_DIR=$output/runtime
# The run's own temporary folder, so that what the application leaves in it can be seen.
export TMPDIR=$output/tmp
export XDG_PICTURES_DIR=$output/home/Pictures NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
evidence=${LUMORA_EVIDENCE_DIR-$output/evidence}
store=$output/store

helpers=()
cleanup() {
    exec 3>&- 4>&- 2>/dev/null
    for pid in "${helpers[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT

# The server and the driver end when their standard input closes: each reads a pipe this script
# holds open until it ends.
mkfifo "$output/server.in" "$output/driver.in"
server_options=()
[ "${LUMORA_QA_SITE_MISSING:-}" = 1 ] && server_options+=(--qa-site-missing)
python3 "$root/tests/www/server.py" --log "$output/server-requests.log" "${server_options[@]}" \
    <"$output/server.in" >"$output/server.out" 2>"$output/server.err" &
helpers+=($!)
exec 3>"$output/server.in"
port=
for _ in $(seq 1 400); do
    port=$(sed -n 's/^{"port": \([0-9]*\)}$/\1/p' "$output/server.out" 2>/dev/null | head -n 1)
    [ -n "$port" ] && break
    sleep 0.025
done
if [ -z "$port" ]; then
    echo "run-evidence: the fixture server did not start" >&2
    exit 2
fi

python3 "$root/tests/fakes/capture-driver/capture-driver" --store "$store" --evidence "$evidence" \
    <"$output/driver.in" >"$output/driver.out" 2>"$output/driver.err" &
helpers+=($!)
exec 4>"$output/driver.in"

export LUMORA_FIXTURE_URL=${LUMORA_FIXTURE_URL-http://127.0.0.1:$port/qa}
export LUMORA_EVIDENCE_DIR=$evidence LUMORA_QA_GATE=$gate
if [ "${LUMORA_QA_NO_FIXTURE_ROOT:-}" = 1 ]; then
    unset LUMORA_FIXTURE_ROOT
else
    export LUMORA_FIXTURE_ROOT=${LUMORA_FIXTURE_ROOT-$root/tests/www/qa}
fi
if [ "${LUMORA_QA_NO_STORE:-}" = 1 ]; then
    unset LUMORA_QA_STORE
else
    export LUMORA_QA_STORE=$store
fi

# LUMORA_QA_WRAPPER (a debugger's command line, say) goes in front of the application.
timeout --kill-after=10 "${LUMORA_QA_TIMEOUT:-600}" ${LUMORA_QA_WRAPPER:-} "$bin/lumora" --qa-evidence >"$output/lumora.out" 2>"$output/lumora.err"
status=$?

if [ "$gate" = 2b ]; then log=$evidence/qa-evidence-2b.log; else log=$evidence/qa-evidence.log; fi
echo "output: $output"
if [ -f "$log" ]; then
    echo "log: $(cat "$log")"
else
    echo "log: (none)"
fi
echo "exit status: $status"
exit "$status"
