#!/usr/bin/env python3
"""Writes the reference tables of the GARCH tests into tests/data: simulated
closing-price series of the three GARCH(1,1)-in-mean models, their maximum
likelihood fits found by scipy.optimize on a log-likelihood written here from
the model equations, normality-test probabilities from scipy's distributions,
incomplete gamma values, and the streams of the shift-register generator.
Run once by hand; the build never runs it.

    python3 tools/make_garch_reference.py tests/data
"""
import math
import os
import sys

import numpy as np
import scipy
from scipy import optimize, special, stats

CLOSES_PER_YEAR = 252.0
ANNUAL_RATE = 0.05
INITIAL_VOL = 0.16  # annualised starting volatility of every fit
INITIAL_RESIDUAL = 0.0
CLOSES = 2000
SQRT_2_OVER_PI = math.sqrt(2.0 / math.pi)

# Parameters each series is simulated with, in the models' order.
TRUE = {
    1: [2.0e-6, 0.08, 0.90, 0.05],               # omega alpha beta lambda
    2: [2.0e-6, 0.5, 0.06, 0.90, 0.05],          # omega gamma alpha beta lambda
    3: [-0.276, 0.97, -0.05, 0.15, 0.05],        # beta0 beta1 beta2 beta3 lambda
}
# Typical sizes, so that the optimiser moves every parameter alike.
SCALE = {
    1: [1e-6, 0.01, 0.01, 0.01],
    2: [1e-6, 0.1, 0.01, 0.01, 0.01],
    3: [0.01, 0.01, 0.01, 0.01, 0.01],
}


def per_period_rate():
    return ANNUAL_RATE / CLOSES_PER_YEAR


def variance_step(code, theta, state, z):
    """The next variance state (code 3: log-variance) from the previous one."""
    if code == 1:
        w, a, b, _ = theta
        return abs(w) + (abs(a) * z * z + abs(b)) * state
    if code == 2:
        w, g, a, b, _ = theta
        return abs(w) + (abs(b) + abs(a) * (z - g) ** 2) * state
    b0, b1, b2, b3, _ = theta
    return b0 + abs(b1) * state + b2 * z + b3 * (abs(z) - SQRT_2_OVER_PI)


def contributions(code, theta, returns, start_state, start_z):
    """The log-likelihood terms -(ln 2 pi + ln h_t + z_t^2)/2 of every return."""
    rf = per_period_rate()
    lam = theta[-1]
    state, z = start_state, start_z
    out = np.empty(len(returns))
    for t, r in enumerate(returns):
        state = variance_step(code, theta, state, z)
        var = math.exp(state) if code == 3 else state
        log_var = state if code == 3 else math.log(var)
        s = math.sqrt(var)
        z = (r - rf) / s + s / 2.0 - lam
        out[t] = -0.5 * (math.log(2.0 * math.pi) + log_var + z * z)
    return out


def start_state(code):
    v = INITIAL_VOL * abs(INITIAL_VOL) / CLOSES_PER_YEAR
    return math.log(v) if code == 3 else v


def stationary(code, theta):
    if code == 1:
        return abs(theta[1]) + abs(theta[2]) < 1.0
    if code == 2:
        return abs(theta[2]) * (theta[1] ** 2 + 1.0) + abs(theta[3]) < 1.0
    return abs(theta[1]) < 1.0


def log_likelihood(code, theta, returns):
    if not stationary(code, theta):
        return -1e300
    try:
        total = float(np.sum(contributions(code, theta, returns, start_state(code), INITIAL_RESIDUAL)))
    except (ValueError, OverflowError, ZeroDivisionError):
        return -1e300
    return total if math.isfinite(total) else -1e300


def simulate(code, rng):
    """CLOSES closing prices from 100 under the model, after a burn-in."""
    theta = TRUE[code]
    lam = theta[-1]
    rf = per_period_rate()
    if code == 3:
        state = theta[0] / (1.0 - theta[1])  # the mean log-variance
    else:
        persistence = theta[1] + theta[2] if code == 1 else theta[2] * (theta[1] ** 2 + 1) + theta[3]
        state = theta[0] / (1.0 - persistence)
    z = 0.0
    burn = 500
    shocks = rng.standard_normal(burn + CLOSES - 1)
    prices = [100.0]
    for t, e in enumerate(shocks):
        state = variance_step(code, theta, state, z)
        var = math.exp(state) if code == 3 else state
        s = math.sqrt(var)
        z = e
        r = rf + s * (z + lam) - var / 2.0
        if t >= burn:
            prices.append(prices[-1] * math.exp(r))
    return prices


def returns_of(prices):
    return [math.log(b / a) for a, b in zip(prices[:-1], prices[1:])]


def fit(code, returns):
    scale = np.array(SCALE[code])
    x0 = np.array(TRUE[code]) / scale

    def objective(x):
        return -log_likelihood(code, list(x * scale), returns)

    best = optimize.minimize(objective, x0, method="Nelder-Mead",
                             options=dict(xatol=1e-9, fatol=1e-11, maxiter=40000, maxfev=40000, adaptive=True))
    for _ in range(3):  # restarts shake off a collapsed simplex
        best = optimize.minimize(objective, best.x, method="Nelder-Mead",
                                 options=dict(xatol=1e-10, fatol=1e-12, maxiter=40000, maxfev=40000, adaptive=True))
    theta = list(best.x * scale)
    return theta, -best.fun


def bhhh_standard_errors(code, theta, returns):
    """sqrt of the diagonal of (sum s_t s_t^T)^-1 with central-difference scores."""
    k = len(theta)
    scores = np.empty((len(returns), k))
    for j in range(k):
        h = 1e-6 * max(abs(theta[j]), SCALE[code][j])
        up, down = list(theta), list(theta)
        up[j] += h
        down[j] -= h
        scores[:, j] = (contributions(code, up, returns, start_state(code), INITIAL_RESIDUAL)
                        - contributions(code, down, returns, start_state(code), INITIAL_RESIDUAL)) / (2 * h)
    cov = np.linalg.inv(scores.T @ scores)
    return list(np.sqrt(np.diag(cov)))


def write_series(path, series):
    with open(path, "w") as out:
        out.write("# generator: tools/make_garch_reference.py, numpy %s default_rng(20240613), %d closes per model "
                  "simulated from the parameters in garch_reference.csv\n" % (np.__version__, CLOSES))
        out.write("ogarch,ngarch,egarch\n")
        for row in zip(series[1], series[2], series[3]):
            out.write(",".join("%.17g" % p for p in row) + "\n")


def write_fits(path, series):
    with open(path, "w") as out:
        out.write("# generator: tools/make_garch_reference.py, scipy %s optimize.minimize(Nelder-Mead) on the "
                  "log-likelihood written in the script; rate %g, %g closes per year, initial vol %g, "
                  "initial residual %g\n" % (scipy.__version__, ANNUAL_RATE, CLOSES_PER_YEAR, INITIAL_VOL,
                                             INITIAL_RESIDUAL))
        out.write("code,row,p0,p1,p2,p3,p4,value\n")

        def row(code, name, theta, value):
            cells = ["%.17g" % v for v in theta] + [""] * (5 - len(theta))
            out.write("%d,%s,%s,%.17g\n" % (code, name, ",".join(cells), value))

        for code in (1, 2, 3):
            r = returns_of(series[code])
            true = TRUE[code]
            row(code, "true", true, log_likelihood(code, true, r))
            # A point away from the maximum, for the likelihood alone.
            other = list(true)
            other[-1] = -0.1
            other[1] = true[1] * 0.8
            row(code, "point", other, log_likelihood(code, other, r))
            theta, value = fit(code, r)
            row(code, "fit", theta, value)
            row(code, "se", bhhh_standard_errors(code, theta, r), 0.0)
            print("code %d: L %.10f at %s" % (code, value, theta), file=sys.stderr)


# ---- normality test ----

def suite_normal_cdf(x):
    """The suite's polynomial normal distribution function."""
    z = abs(x)
    k = 1.0 / (1.0 + 0.2316419 * z)
    poly = k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))))
    g = 0.3989422808201694 * math.exp(-x * x / 2.0) * poly
    return 1.0 - g if x >= 0 else g


def standardized(sample):
    x = np.array(sample, dtype=float)
    m = len(x)
    if m < 2:
        return x
    v = (np.sum(x * x) - np.sum(x) ** 2 / m) / (m - 1)
    s = math.sqrt(v) if v > 0 else v
    return (x - np.mean(x)) / s if s != 0 else x


def cells_for(n):
    for limit, k in ((10, 8), (100, 20), (500, 40), (1200, 60), (2500, 80), (6000, 112), (10000, 140)):
        if n <= limit:
            return k
    return 180


def kuiper_q(lam):
    return 2.0 * sum((4 * k * k * lam * lam - 1) * math.exp(-2 * k * k * lam * lam) for k in range(1, 200))


def normality(sample):
    x = list(standardized(sample))
    while x and x[-1] == 0.0:
        x.pop()
    x.sort()
    n = len(x)
    skew = float(stats.skew(x, bias=False))
    kurt = float(stats.kurtosis(x, fisher=True, bias=False))
    f = np.array([suite_normal_cdf(v) for v in x])
    e = np.arange(1, n + 1) / n
    d, a, b = np.max(np.abs(f - e)), np.max(f - e), np.max(e - f)
    root = math.sqrt(n)
    ks = 100.0 * float(special.kolmogorov((root + 0.12 + 0.11 / root) * d))
    lam = (root + 0.155 + 0.24 / root) * (a + b)
    kuiper = 100.0 if lam < 0.4 else 100.0 * kuiper_q(lam)
    k = cells_for(n)
    bounds = [np.float32(stats.norm.ppf(j / k)) for j in range(1, k)] + [np.finfo(np.float32).max]
    observed = [0] * k
    for v in x:
        fv = np.float32(v)
        observed[next(i for i, bound in enumerate(bounds) if bound >= fv)] += 1
    expected = n / k
    chi2 = sum((o - expected) ** 2 / expected for o in observed)
    chi = 100.0 * float(special.gammaincc((k - 1) / 2.0, chi2 / 2.0))
    return [(ks + kuiper + chi) / 3.0, ks, kuiper, chi, skew, kurt]


def write_normality(path, rng):
    samples = {
        "normal_10": rng.standard_normal(10),
        "normal_11": rng.standard_normal(11),
        "normal_200": rng.standard_normal(200),
        "student5_1000": rng.standard_t(5, 1000),
        "uniform_300": rng.uniform(-1, 1, 300),
        "exponential_80": rng.exponential(1.0, 80),
        "normal_2600": rng.standard_normal(2600) * 0.02 + 0.001,
    }
    with open(path, "w") as out:
        out.write("# generator: tools/make_garch_reference.py, scipy %s: stats.skew/kurtosis(bias=False), "
                  "special.kolmogorov, the Kuiper series to 200 terms, stats.norm.ppf cell bounds in float32, "
                  "special.gammaincc; distances with the suite's polynomial normal function\n" % scipy.__version__)
        out.write("sample,kind,value\n")
        for name, values in samples.items():
            for v in values:
                out.write("%s,x,%.17g\n" % (name, v))
            for v in normality(list(values)):
                out.write("%s,result,%.17g\n" % (name, v))


def write_gamma(path):
    with open(path, "w") as out:
        out.write("# generator: tools/make_garch_reference.py, scipy %s special.gammaincc and special.gammaln\n"
                  % scipy.__version__)
        out.write("function,a,x,value\n")
        for a in (0.5, 1.0, 3.5, 9.5, 19.5, 39.5, 89.5):
            for ratio in (0.01, 0.3, 0.9, 1.0, 1.5, 2.5, 6.0):
                x = a * ratio
                out.write("q,%.17g,%.17g,%.17g\n" % (a, x, special.gammaincc(a, x)))
        for z in (0.1, 0.5, 1.0, 1.5, 2.0, 3.5, 10.0, 89.5):
            out.write("lngamma,%.17g,0,%.17g\n" % (z, special.gammaln(z)))


# ---- generator ----

class Tausworthe:
    def __init__(self, seed):
        self.s1 = ((seed & 0xFFFF) ^ 987654321) & 0x7FFFFFFF or 1
        self.s2 = ((seed >> 16) ^ 123456789) & 0x1FFFFFFF or 1

    def next_int(self):
        m32 = 0xFFFFFFFF
        b = (((self.s1 << 13) & m32) ^ self.s1) & 0x7FFFFFFF
        self.s1 = (((self.s1 << 12) & m32) ^ (b >> 19)) & 0x7FFFFFFF
        d = (((self.s2 << 2) & m32) ^ self.s2) & 0x1FFFFFFF
        self.s2 = (((self.s2 << 17) & m32) ^ (d >> 12)) & 0x1FFFFFFF
        return ((self.s2 << 2) & m32) ^ self.s1

    def uniform(self):
        return self.next_int() * 4.656612873e-10

    def normal(self):
        while True:
            u = self.uniform()
            v = 1.71552777 * (self.uniform() - 0.5)
            x = u - 0.449871
            y = abs(v) + 0.386595
            q = x * x + y * (0.196 * y - 0.25472 * x)
            if q < 0.27597:
                return v / u
            if q > 0.27846 or u == 0.0:
                continue
            if v * v > -4.0 * u * u * math.log(u):
                continue
            return v / u


def write_generator(path):
    with open(path, "w") as out:
        out.write("# generator: tools/make_garch_reference.py, the shift-register recurrences and Leva's "
                  "ratio-of-uniforms constants written in the script\n")
        out.write("seed,kind,index,value\n")
        for seed in (1, 65536, 12345, 0x12345678, 0xFFFFFFFF):
            g = Tausworthe(seed)
            out.write("%d,s1,0,%d\n%d,s2,0,%d\n" % (seed, g.s1, seed, g.s2))
            for i in range(8):
                out.write("%d,int,%d,%d\n" % (seed, i, g.next_int()))
        for seed in (1, 20240613):
            g = Tausworthe(seed)
            for i in range(12):
                out.write("%d,normal,%d,%s\n" % (seed, i, repr(g.normal())))


def main(directory):
    rng = np.random.default_rng(20240613)
    series = {code: simulate(code, rng) for code in (1, 2, 3)}
    write_series(os.path.join(directory, "garch_series.csv"), series)
    write_fits(os.path.join(directory, "garch_reference.csv"), series)
    write_normality(os.path.join(directory, "normality_reference.csv"), np.random.default_rng(7))
    write_gamma(os.path.join(directory, "gamma_reference.csv"))
    write_generator(os.path.join(directory, "tausworthe_reference.csv"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data")
