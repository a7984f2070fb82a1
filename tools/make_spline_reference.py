#!/usr/bin/env python3
"""Writes tests/data/spline_reference.csv: natural cubic splines computed by
scipy, for the interpolation tests. Run once by hand; the build never runs it.

    python3 tools/make_spline_reference.py > tests/data/spline_reference.csv
"""
import sys

import numpy as np
import scipy
from scipy.interpolate import CubicSpline

SETS = {
    # A zero-yield curve in percent over uneven tenors.
    "curve": (
        [0.25, 0.5, 1.0, 2.0, 3.0, 5.0, 7.0, 10.0, 20.0, 30.0],
        [4.10, 4.30, 4.60, 4.90, 5.05, 5.30, 5.40, 5.55, 5.70, 5.65],
    ),
    # Discount factors on serial dates.
    "dates": (
        [45000.0, 45031.0, 45092.0, 45183.0, 45365.0, 45730.0],
        [0.9995, 0.9952, 0.9871, 0.9752, 0.9515, 0.9060],
    ),
    # The fewest nodes a spline takes, with a turn in the middle.
    "three": ([0.0, 1.0, 3.0], [1.0, 3.0, 2.0]),
    # Oscillating values on a fine irregular grid.
    "wave": (
        [0.0, 0.3, 0.7, 1.2, 1.5, 2.1, 2.6, 3.0, 3.8, 4.5, 5.0, 5.9],
        [0.0, 0.8, -0.2, 1.5, -1.0, 0.4, 2.2, -0.7, 0.3, 1.1, -0.5, 0.9],
    ),
}


def points_for(times):
    t = np.asarray(times)
    span = t[-1] - t[0]
    inside = [(a + b) / 2 for a, b in zip(t[:-1], t[1:])]
    quarter = [a + (b - a) / 4 for a, b in zip(t[:-1], t[1:])]
    outside = [t[0] - 0.3 * span, t[0] - 0.05 * span, t[-1] + 0.05 * span, t[-1] + 0.3 * span]
    return sorted(set(list(t) + inside + quarter + outside))


def main(out):
    out.write(
        "# generator: tools/make_spline_reference.py, scipy %s CubicSpline(bc_type='natural', "
        "extrapolate=True)\n" % scipy.__version__
    )
    out.write("set,role,x,y\n")
    for name, (times, values) in SETS.items():
        spline = CubicSpline(times, values, bc_type="natural", extrapolate=True)
        for x, y in zip(times, values):
            out.write("%s,node,%.17g,%.17g\n" % (name, x, y))
        for x in points_for(times):
            out.write("%s,point,%.17g,%.17g\n" % (name, x, float(spline(x))))


if __name__ == "__main__":
    main(sys.stdout)
