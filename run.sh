#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Lumora's main job.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumora_ensure_packages
lumora_ensure_qc_packages
lumora_build "$LUMORA_ROOT/build" -DCMAKE_BUILD_TYPE=Release
[ "$#" -gt 0 ] || set -- catalogue info; exec "$LUMORA_ROOT/build/bin/lumora-core" "$@"
