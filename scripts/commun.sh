# Shared by scripts/run and scripts/test: paths and the build step.
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
construction="${SIBILOR_BUILD:-$racine/build}"

construire() {
    "$racine/scripts/installer-dependances"
    local generateur=()
    command -v ninja >/dev/null && [ ! -f "$construction/Makefile" ] && generateur=(-G Ninja)
    cmake -S "$racine" -B "$construction" "${generateur[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$construction" --parallel "$(nproc)"
}
