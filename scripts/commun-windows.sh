# Shared by scripts/windows and scripts/test-windows: the Windows build folder, the
# packages the cross-build needs, the libraries built from Debian's source packages
# and the configuration of the cross-build.
source "$(dirname "${BASH_SOURCE[0]}")/commun.sh"

windows="${SIBILOR_BUILD_WINDOWS:-$racine/build-windows}"
# Read by cmake/mingw-w64.cmake at every configuration.
export SIBILOR_DEPENDANCES_WINDOWS="$windows/dependances"
export WINEDEBUG=-all
export WINEPREFIX="$windows/wine"

paquets_windows=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64 dpkg-dev zip
)

# The libraries the framework takes from the system on Linux and Debian does not
# build for MinGW, as "source package=version" (the versions of the main suite, whose
# files stay on the mirrors), each with the CMake options of a static library without
# its programs.
declare -A options_sources=(
    [flac]="-DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF"
    [libjpeg-turbo]="-DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF"
    [libpng1.6]="-DPNG_SHARED=OFF -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a"
)
# Headers that Debian's -dev packages install beside the library's own: the framework's
# JPEG reader includes libjpeg's private one.
declare -A entetes_en_plus=(
    [libjpeg-turbo]="jpegint.h"
)
# The framework includes jpeglib.h inside a namespace of its own, after Windows'
# headers, and names jpeglib's "boolean" there: libjpeg's Windows configuration must
# declare it even when Windows' rpcndr.h already has (the same unsigned char).
ajuster_libjpeg-turbo() {
    sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef\|^#endif/d}' "$SIBILOR_DEPENDANCES_WINDOWS/include/jconfig.h"
}
# In build order. FLAC is built without Ogg, which nothing reads or writes.
ordre_sources=(flac libjpeg-turbo libpng1.6)

installer_windows() {
    "$racine/scripts/installer-dependances" || return
    local manquants=() p
    for p in "${paquets_windows[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$p")
    done
    [ ${#manquants[@]} -eq 0 ] && return
    echo "Installation de : ${manquants[*]}"
    local sudo_si_besoin=()
    [ "$(id -u)" -ne 0 ] && sudo_si_besoin=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_si_besoin[@]}" apt-get install -y -q --no-install-recommends "${manquants[@]}"
}

# apt-get with a sources list of its own in the build folder, derived from the
# system's Debian one, so that the source packages are fetched without touching the
# system's apt configuration.
apt_prive() {
    local apt="$windows/apt"
    if [ ! -f "$apt/sources.list.d/debian-src.sources" ]; then
        mkdir -p "$apt/sources.list.d" "$apt/listes/partial"
        # Only the main suites: the security suite may list sources whose files are gone.
        cat >"$apt/sources.list.d/debian-src.sources" <<'FIN'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
FIN
    fi
    apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources.list.d" \
        -o Dir::State::Lists="$apt/listes" -o APT::Sandbox::User="$(id -un)" "$@"
}

# Fetches, unpacks (Debian's patches applied) and builds each library statically
# with MinGW into $SIBILOR_DEPENDANCES_WINDOWS; a library already there is kept.
construire_dependances() {
    local sources="$windows/sources" nom
    mkdir -p "$sources"
    for nom in "${ordre_sources[@]}"; do
        [ -f "$SIBILOR_DEPENDANCES_WINDOWS/.faits/$nom" ] && continue
        if ! ls "$sources/$nom"_*.dsc >/dev/null 2>&1; then
            [ -n "$(ls -A "$windows/apt/listes" 2>/dev/null | grep -v partial)" ] || apt_prive -q update || return
            (cd "$sources" && apt_prive -q source --download-only "$nom") || return
        fi
        local dsc
        dsc="$(ls "$sources/$nom"_*.dsc | head -n 1)"
        rm -rf "$sources/$nom.src"
        # apt checked the files against the archive's signed index; dpkg-source's own
        # check wants the uploader's key, which is not on the machine: its journal is kept.
        dpkg-source -x "$dsc" "$sources/$nom.src" >"$sources/$nom.dpkg-source.log" 2>&1 || return
        # shellcheck disable=SC2086 # the options are words on purpose
        cmake -S "$sources/$nom.src" -B "$sources/$nom.build" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
            -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-w64.cmake" -DBUILD_SHARED_LIBS=OFF \
            -DCMAKE_INSTALL_PREFIX="$SIBILOR_DEPENDANCES_WINDOWS" -DCMAKE_INSTALL_LIBDIR="$SIBILOR_DEPENDANCES_WINDOWS/lib" \
            -DCMAKE_PREFIX_PATH="$SIBILOR_DEPENDANCES_WINDOWS" ${options_sources[$nom]} >/dev/null || return
        cmake --build "$sources/$nom.build" --parallel "$(nproc)" >/dev/null || return
        cmake --install "$sources/$nom.build" >/dev/null || return
        local entete
        for entete in ${entetes_en_plus[$nom]:-}; do
            cp "$sources/$nom.src/$entete" "$SIBILOR_DEPENDANCES_WINDOWS/include/" || return
        done
        if declare -F "ajuster_$nom" >/dev/null; then "ajuster_$nom" || return; fi
        mkdir -p "$SIBILOR_DEPENDANCES_WINDOWS/.faits" && touch "$SIBILOR_DEPENDANCES_WINDOWS/.faits/$nom"
    done
}

# Configures and builds the Windows folder, in Release, with the cmake arguments given.
construire_windows() {
    installer_windows || return
    construire_dependances || return
    cmake -S "$racine" -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$racine/cmake/mingw-w64.cmake" -DSIBILOR_BENCHMARKS=OFF "$@" >/dev/null || return
    cmake --build "$windows" --parallel "$(nproc)"
}
