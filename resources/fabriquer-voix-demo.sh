#!/usr/bin/env bash
# Remakes resources/voix-demo.wav, the short sibilant-rich French voice that
# scripts/run de-esses: espeak-ng speaks (at 22.05 kHz), sox brings it to 44.1 kHz
# 16-bit mono, lifts the highs so that the "s" really hiss, and peaks it at -3 dBFS.
# Needs espeak-ng and sox (both in scripts/installer-dependances).
set -euo pipefail
ici="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
brut="$(mktemp --suffix=.wav)"
trap 'rm -f "$brut"' EXIT

espeak-ng -v fr -s 150 -w "$brut" \
    "Ses sœurs sont sorties sans souci, six saucissons secs sous le bras. Sa sœur sifflait sans cesse."
sox -D "$brut" -r 44100 -b 16 -c 1 "$ici/voix-demo.wav" treble +9 7000 gain -n -3
