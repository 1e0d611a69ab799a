#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Lumora (its arguments passed on);
# `./run.sh core …` runs the core command line instead.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumora_ensure_packages
lumora_ensure_qc_packages
lumora_build "$LUMORA_ROOT/build" -DCMAKE_BUILD_TYPE=Release
if [ "${1:-}" = core ]; then
    shift
    exec "$LUMORA_ROOT/build/bin/lumora-core" "$@"
fi
exec "$LUMORA_ROOT/build/bin/lumora" "$@"
