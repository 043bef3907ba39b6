#!/usr/bin/env python3
"""Writes examples/sample_lines.csv, the bundled sample line list.

A few thousand lines between 380 and 700 nm (vacuum wavelengths): a handful of well-known strong
lines (Balmer series, Ca II H and K, Na D, Mg b, Sr II, Ba II, Ca I 422.7 nm) and randomly drawn
lines of the species that dominate a cool star's optical spectrum, Fe I and Fe II most of all.

The output depends only on SEED: the script draws every number from random.Random(SEED).random()
(whose sequence is fixed across Python versions) and formats with fixed precision, so running it
again reproduces the committed file byte for byte. Python 3 standard library only.

Columns: wavelength_nm (vacuum), species (element.stage, 26.01 = Fe II), loggf, elo_cm1 (lower
level energy), damp1 (radiative, s^-1), damp2 (Stark), damp3 (van der Waals), select (0 leaves a
line out of the conversion).
"""

import math
import os
import random

SEED = 20240611
RANDOM_LINES = 3000
WL_MIN_NM = 380.0
WL_MAX_NM = 700.0

# (Z, stage, relative weight, highest lower-level energy in cm^-1)
SPECIES = [
    (26, 0, 30.0, 50000.0), (26, 1, 10.0, 60000.0),
    (22, 0, 6.0, 30000.0), (22, 1, 4.0, 40000.0),
    (24, 0, 5.0, 35000.0), (24, 1, 2.0, 50000.0),
    (28, 0, 5.0, 45000.0), (23, 0, 3.0, 30000.0),
    (25, 0, 3.0, 40000.0), (27, 0, 3.0, 40000.0),
    (20, 0, 3.0, 40000.0), (20, 1, 1.0, 60000.0),
    (21, 1, 1.0, 30000.0), (14, 0, 2.0, 55000.0),
    (14, 1, 1.0, 60000.0), (12, 0, 1.5, 50000.0),
    (12, 1, 0.5, 60000.0), (11, 0, 0.5, 30000.0),
    (6, 0, 2.0, 60000.0), (7, 0, 1.0, 60000.0),
    (8, 0, 1.0, 60000.0), (38, 1, 0.3, 25000.0),
    (39, 1, 0.5, 25000.0), (40, 1, 0.5, 30000.0),
    (56, 1, 0.3, 25000.0), (58, 1, 0.5, 25000.0),
    (60, 1, 0.5, 25000.0),
]

# Strong lines at their vacuum wavelengths: (nm, Z, stage, loggf, elo_cm1).
STRONG_LINES = [
    (656.461, 1, 0, 0.710, 82259.158), (486.271, 1, 0, -0.020, 82259.158),
    (434.169, 1, 0, -0.447, 82259.158), (410.289, 1, 0, -0.753, 82259.158),
    (397.123, 1, 0, -0.993, 82259.158),
    (393.478, 20, 1, 0.135, 0.0), (396.959, 20, 1, -0.180, 0.0),
    (422.793, 20, 0, 0.243, 0.0),
    (589.158, 11, 0, 0.108, 0.0), (589.756, 11, 0, -0.194, 0.0),
    (516.877, 12, 0, -0.867, 21850.405), (517.411, 12, 0, -0.386, 21870.464),
    (518.505, 12, 0, -0.166, 21911.178),
    (407.886, 38, 1, 0.151, 0.0), (421.670, 38, 1, -0.163, 0.0),
    (455.531, 56, 1, 0.170, 0.0), (493.546, 56, 1, -0.160, 0.0),
    (614.342, 56, 1, -0.032, 5674.824), (649.870, 56, 1, -0.407, 4873.852),
]


def species_code(z, stage):
    return "%d.%02d" % (z, stage)


def draw_species(rng):
    total = sum(w for _, _, w, _ in SPECIES)
    pick = rng.random() * total
    for z, stage, weight, emax in SPECIES:
        pick -= weight
        if pick < 0.0:
            return z, stage, emax
    return SPECIES[-1][0], SPECIES[-1][1], SPECIES[-1][3]


def damping(rng):
    """Radiative, Stark and van der Waals damping values in s^-1; a few lines have none."""
    if rng.random() < 0.03:
        return 0.0, 0.0, 0.0
    rad = 10.0 ** (7.0 + 2.0 * rng.random())
    stark = 10.0 ** (-6.0 + 2.0 * rng.random())
    vdw = 10.0 ** (-8.0 + rng.random())
    return rad, stark, vdw


def make_lines(rng):
    lines = []
    for wl, z, stage, loggf, elo in STRONG_LINES:
        lines.append((wl, species_code(z, stage), loggf, elo, *damping(rng), 1))
    for _ in range(RANDOM_LINES):
        wl = WL_MIN_NM + (WL_MAX_NM - WL_MIN_NM) * rng.random()
        z, stage, emax = draw_species(rng)
        # Weak lines outnumber strong ones.
        loggf = -5.0 + 5.5 * rng.random() ** 1.4
        elo = 0.0 if rng.random() < 0.05 else emax * rng.random()
        select = 0 if rng.random() < 0.02 else 1
        lines.append((wl, species_code(z, stage), loggf, elo, *damping(rng), select))
    lines.sort(key=lambda line: line[0])
    return lines


def main():
    rng = random.Random(SEED)
    out_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample_lines.csv")
    with open(out_path, "w", newline="\n") as out:
        out.write("wavelength_nm,species,loggf,elo_cm1,damp1,damp2,damp3,select\n")
        for wl, species, loggf, elo, d1, d2, d3, select in make_lines(rng):
            out.write("%.4f,%s,%.3f,%.3f,%.3e,%.3e,%.3e,%d\n"
                      % (wl, species, loggf, elo, d1, d2, d3, select))


if __name__ == "__main__":
    main()
