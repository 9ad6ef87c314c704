#!/usr/bin/python3
"""Draws the window's background, fond.jpg: 1960 x 1248, twice the window's size.

A dark teal ground, almost black along the top band where the header sits, crossed
by thin teal lines that run flat on the left and, from the middle towards the right,
turn into interlaced sine waves of growing amplitude, densest and brightest in the
lower right, under a soft vignette. Deterministic: the same script gives the same
picture. Needs python3-numpy and python3-pil (Debian).

    /usr/bin/python3 resources/fabriquer-fond.py [resources/fond.jpg]
"""
import sys

import numpy as np
from PIL import Image

LARGEUR, HAUTEUR = 1960, 1248
QUALITE = 88


def sol(x, y):
    """The ground: black at the top, deep teal lower down and to the right."""
    profondeur = np.clip((y - 0.06) / 0.94, 0.0, 1.0) ** 1.3
    vers_droite = 0.55 + 0.45 * x
    base = np.array([3.0, 7.0, 7.0])
    teal = np.array([6.0, 44.0, 41.0])
    t = (profondeur * vers_droite)[..., None]
    return base + (teal - base) * t


def lignes(x, y, hasard):
    """Sum of thin glowing lines; flat on the left, waving on the right."""
    lumiere = np.zeros((HAUTEUR, LARGEUR), dtype=np.float64)
    colonnes = np.arange(LARGEUR, dtype=np.float64)
    u = colonnes / LARGEUR
    # The waves start at the middle and grow towards the right edge.
    ondulation = np.clip((u - 0.45) / 0.55, 0.0, 1.0) ** 1.6
    for famille, (longueur_onde, dephasage) in enumerate(((520.0, 0.0), (380.0, 1.9))):
        nombre = 34 if famille == 0 else 26
        for k in range(nombre):
            v = 0.16 + 0.84 * (k + hasard.uniform(0.0, 0.6)) / nombre
            y0 = v * HAUTEUR
            amplitude = (18.0 + 120.0 * v ** 2) * ondulation
            phase = dephasage + hasard.uniform(0.0, 2.0 * np.pi)
            onde = np.sin(2.0 * np.pi * colonnes / longueur_onde * (0.8 + 0.4 * v) + phase)
            trace = y0 + amplitude * onde
            pente = np.gradient(trace)
            epaisseur = 1.1 / np.sqrt(1.0 + pente ** 2)
            # Brightest low and to the right, faint on the flat left part.
            eclat = (0.10 + 0.55 * (v ** 1.5) * (0.25 + 0.75 * ondulation)) * (0.75 if famille else 1.0)
            for dy in range(-4, 5):
                rangs = np.round(trace).astype(int) + dy
                valides = (rangs >= 0) & (rangs < HAUTEUR)
                distance = (rangs - trace) / np.maximum(epaisseur, 0.35)
                lumiere[rangs[valides], np.nonzero(valides)[0]] += (eclat * np.exp(-distance ** 2))[valides]
    return lumiere


def vignette(x, y):
    r2 = ((x - 0.55) / 0.75) ** 2 + ((y - 0.6) / 0.8) ** 2
    return np.clip(1.0 - 0.45 * r2, 0.35, 1.0)


def main():
    sortie = sys.argv[1] if len(sys.argv) > 1 else "resources/fond.jpg"
    hasard = np.random.default_rng(1960)
    y, x = np.mgrid[0:HAUTEUR, 0:LARGEUR].astype(np.float64)
    x /= LARGEUR
    y /= HAUTEUR
    image = sol(x, y)
    lumiere = np.minimum(lignes(x, y, hasard), 1.6)
    couleur_ligne = np.array([46.0, 230.0, 208.0])
    image += lumiere[..., None] * couleur_ligne * 0.55
    image *= vignette(x, y)[..., None]
    image += hasard.normal(0.0, 0.8, image.shape)  # against banding in the dark ground
    pixels = np.clip(np.round(image), 0, 255).astype(np.uint8)
    Image.fromarray(pixels, "RGB").save(sortie, "JPEG", quality=QUALITE, progressive=False, optimize=True,
                                       subsampling=0)


if __name__ == "__main__":
    main()
