#!/usr/bin/env bash
# ctest's emulator for the Windows test programs (cmake/Windows.cmake): runs one under
# Wine in the prefix given first, and passes its output on with Unix line ends. The
# programs write CRLF, and gtest_discover_tests would keep the CR in every test name.
# The output goes through a file, not a pipe: the helper processes Wine starts with the
# first program inherit its output and would hold a pipe open after the program ends.
export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer offered when the prefix is made: nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
sortie="$(mktemp)"
trap 'rm -f "$sortie"' EXIT
wine "$@" >"$sortie" 2>&1 </dev/null
statut=$?
tr -d '\r' <"$sortie"
exit $statut
