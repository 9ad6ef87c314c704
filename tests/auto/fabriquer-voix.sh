#!/bin/sh
# Makes voix-sifflante.flac, the spoken French full of "s" that the Auto tests
# analyse: espeak-ng's French voice, resampled to 48 kHz mono 16-bit.
# Needs espeak-ng and sox. The result is committed, so the tests need neither.
set -e
dossier=$(dirname "$0")
temporaire=$(mktemp --suffix=.wav)
trap 'rm -f "$temporaire"' EXIT
espeak-ng -v fr -s 150 -w "$temporaire" \
    "Ses six saucissons sont si secs. Sans sauce, c'est assez salé, Suzanne. Ces saucisses-ci sont pour Cécile."
sox "$temporaire" -r 48000 -b 16 -c 1 "$dossier/voix-sifflante.flac" rate -v
