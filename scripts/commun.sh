# Shared by the scripts: paths, the compiler cache and the build step.
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="${SIBILOR_BUILD:-$racine/build}"

# ccache keys on paths relative to the checkout, so that a clone in another folder
# (CI starts from a fresh one) reuses what an earlier clone compiled.
export CCACHE_BASEDIR="$racine"
export CCACHE_NOHASHDIR=1

# Configures and builds DOSSIER, in Release unless the cmake arguments given say otherwise.
# Each step checks its status itself: callers may run this where errexit is off.
construire_dans() {
    local dossier="$1"
    shift
    "$racine/scripts/installer-dependances" || return
    local generateur=() essais=()
    command -v ninja >/dev/null && [ ! -f "$dossier/Makefile" ] && generateur=(-G Ninja)
    # SIBILOR_FUZZ_ESSAIS in the environment sets the inputs each fuzz target tries.
    [ -n "${SIBILOR_FUZZ_ESSAIS:-}" ] && essais=(-DSIBILOR_FUZZ_ESSAIS="$SIBILOR_FUZZ_ESSAIS")
    cmake -S "$racine" -B "$dossier" "${generateur[@]}" -DCMAKE_BUILD_TYPE=Release "${essais[@]}" "$@" >/dev/null \
        || return
    cmake --build "$dossier" --parallel "$(nproc)"
}

construire() {
    construire_dans "$construction" "$@"
}
