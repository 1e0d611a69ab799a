# Shared set-up for ./run.sh and ./test.sh: installs missing Debian packages and builds.
# Sourced, not run: it defines functions and the variable LUMORA_ROOT.

LUMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

lumora_required_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$LUMORA_ROOT/scripts/debian-packages" | grep -v '^$'
}

# Names that installed packages provide (NodeSource's nodejs provides npm, for example).
lumora_provided_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Provides}\n' 2>/dev/null | awk '$1 == "ii" { $1 = ""; print }' \
        | tr ',' '\n' | sed -e 's/(.*)//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u
}

lumora_missing_packages() {
    local pkg status provided
    provided=$(lumora_provided_packages)
    for pkg in $(lumora_required_packages); do
        status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
        case "$status" in
            *"install ok installed"*) ;;
            *) grep -qx -- "$pkg" <<< "$provided" || echo "$pkg" ;;
        esac
    done
}

lumora_ensure_packages() {
    local missing
    missing=$(lumora_missing_packages | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        return 1
    fi
    echo "Installing Debian packages: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q || return 1
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing || return 1
}

# The stand-in QC engine's npm packages (the MCP SDK), installed exactly as qc/package-lock.json
# pins them, when qc/node_modules is missing or older than the lock file.
lumora_ensure_qc_packages() {
    local qc="$LUMORA_ROOT/qc"
    [ -f "$qc/package-lock.json" ] || return 0
    [ "$qc/node_modules/.package-lock.json" -nt "$qc/package-lock.json" ] && return 0
    echo "Installing the QC engine's npm packages"
    (cd "$qc" && npm ci --omit=dev --ignore-scripts --no-audit --no-fund)
}

# A German UTF-8 locale lets tests prove that number parsing ignores the locale.
lumora_ensure_test_locale() {
    if locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then return 0; fi
    [ "$(id -u)" -eq 0 ] || return 0
    if [ -f /etc/locale.gen ]; then
        sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
        locale-gen >/dev/null 2>&1 || true
    fi
}

lumora_jobs() {
    # nproc honours OMP_THREAD_LIMIT, which the tests set to 1 for Tesseract; ask without it.
    env -u OMP_THREAD_LIMIT -u OMP_NUM_THREADS nproc 2>/dev/null || echo 2
}

# ccache, when installed, keeps compiled objects under the user's cache folder, so a second run
# on the same machine rebuilds only what changed. Paths are taken relative to the checkout, so
# two clones (or worktrees) of the project share the cache. Sets LUMORA_LAUNCHER_OPTIONS.
lumora_use_ccache() {
    LUMORA_LAUNCHER_OPTIONS=()
    command -v ccache >/dev/null 2>&1 || return 0
    export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$LUMORA_ROOT}"
    export CCACHE_NOHASHDIR=1
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
    LUMORA_LAUNCHER_OPTIONS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

# lumora_build DIR [cmake options...] [-- targets...]: configure (once) and build one tree (all
# of it, or the targets named after "--").
lumora_build() {
    local dir=$1; shift
    local options=() targets=()
    while [ $# -gt 0 ]; do
        if [ "$1" = -- ]; then shift; targets=("$@"); break; fi
        options+=("$1"); shift
    done
    lumora_use_ccache
    cmake -S "$LUMORA_ROOT" -B "$dir" -G Ninja "${LUMORA_LAUNCHER_OPTIONS[@]}" "${options[@]}" >/dev/null || return 1
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" -j "$(lumora_jobs)" --target "${targets[@]}"
    else
        cmake --build "$dir" -j "$(lumora_jobs)"
    fi
}
