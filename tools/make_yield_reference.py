#!/usr/bin/env python3
"""Writes tests/data/yield_reference.csv: yields to maturity of clean bond
prices found by scipy's brentq on the bond price formula, with coupon dates
and accrued interest worked out here independently, for the tests of the
yield stand-in. Run once by hand; the build never runs it.

    /usr/bin/python3 tools/make_yield_reference.py > tests/data/yield_reference.csv

Conventions: coupons every 12/cpa months counted back from the maturity on
its day of the month (clamped to the month's length); the first period
broken by actual days; each flow discounted at the yield compounded once a
year over (broken part + whole periods) / cpa years; a single payment
(cpa 0) over actual/365 years. Accrued interest from the last coupon date
to the value date: 30E/360 (0), 30/360 (1), actual/360 (2), actual/365 (3),
actual/actual by coupon period (4).
"""
import calendar
import datetime

import scipy
from scipy.optimize import brentq

EPOCH = datetime.date(1899, 12, 30)  # serial 0 for dates after February 1900


def date_of(serial):
    return EPOCH + datetime.timedelta(days=int(serial))


def serial_of(d):
    return (d - EPOCH).days


def months_back(d, months, day):
    m = d.year * 12 + (d.month - 1) - months
    y, mo = divmod(m, 12)
    mo += 1
    return datetime.date(y, mo, min(day, calendar.monthrange(y, mo)[1]))


def thirty(d1, d2, us):
    a, b = d1.day, d2.day
    if a == 31:
        a = 30
    if b == 31 and (not us or a == 30):
        b = 30
    return 360 * (d2.year - d1.year) + 30 * (d2.month - d1.month) + (b - a)


def accrued(kind, coupon, cpa, prev, value, nxt):
    days = (value - prev).days
    if kind == 0:
        return coupon * thirty(prev, value, False) / 360
    if kind == 1:
        return coupon * thirty(prev, value, True) / 360
    if kind == 2:
        return coupon * days / 360
    if kind == 3:
        return coupon * days / 365
    if kind == 4:
        return coupon / cpa * days / (nxt - prev).days
    raise ValueError(kind)


def flows(value_serial, cpa, coupon, maturity_serial, redemption, kind):
    value, maturity = date_of(value_serial), date_of(maturity_serial)
    if cpa == 0:
        return [(redemption, (maturity - value).days / 365)], 0.0
    step = 12 // cpa
    dates = [maturity]
    while True:
        d = months_back(maturity, step * len(dates), maturity.day)
        if d <= value:
            prev = d
            break
        dates.append(d)
    dates.reverse()
    nxt = dates[0]
    w = (nxt - value).days / (nxt - prev).days
    out = [(coupon / cpa, (w + i) / cpa) for i in range(len(dates))]
    out[-1] = (coupon / cpa + redemption, out[-1][1])
    return out, accrued(kind, coupon, cpa, prev, value, nxt)


# (value date, cpa, coupon, maturity, redemption, accrued type, clean price)
CASES = [
    (45397, 2, 5.0, 47133, 100, 4, 98.5),      # 15 April 2024 to 15 January 2029, semi-annual, act/act
    (45397, 2, 5.0, 47133, 100, 0, 103.25),    # the same on 30E/360
    (45397, 1, 3.5, 48959, 100, 0, 92.0),      # 10 years annual
    (45397, 4, 6.0, 46402, 100, 3, 101.0),     # quarterly, act/365
    (45397, 12, 4.8, 46036, 100, 2, 99.9),     # monthly, act/360
    (45397, 2, 7.25, 56263, 100, 4, 120.0),    # 30 years at a premium
    (45350, 2, 2.0, 45657, 100, 1, 99.0),      # under a year, 30/360, to 31 December
    (45412, 2, 5.0, 47149, 100, 0, 100.0),     # maturity on a 31st: coupon dates clamped to the month
    (45291, 2, 5.0, 47118, 100, 4, 100.0),     # on a coupon date: no accrued
    (45290, 2, 5.0, 47118, 100, 4, 100.0),     # the day before a coupon date
    (45397, 2, 0.0, 47133, 100, 4, 78.0),      # no coupon
    (45397, 0, 0.0, 47133, 100, 3, 80.0),      # a single payment
    (45397, 2, 0.05, 47133, 1, 4, 0.985),      # per 1 of redemption
    (45397, 2, 5.0, 47133, 100, 4, 140.0),     # a negative yield
    (45397, 3, 4.5, 47133, 100, 0, 97.0),      # three coupons a year
    (45397, 6, 4.5, 46402, 100, 3, 100.5),     # six coupons a year
    (45352, 2, 6.0, 50723, 100, 4, 99.25),     # 1 March of a leap year
    (45397, 2, 5.0, 45488, 100, 3, 100.2),     # the last coupon period
]


def main():
    print("# generator: tools/make_yield_reference.py, scipy %s brentq (xtol 1e-15) on the bond price formula"
          % scipy.__version__)
    print("value_date,cpa,coupon,maturity,redemption,accrued_type,clean,yield,accrued")
    for v, cpa, c, m, r, kind, clean in CASES:
        fl, ai = flows(v, cpa, c, m, r, kind)
        dirty = clean + ai
        f = lambda y: sum(a * (1 + y) ** (-t) for a, t in fl) - dirty
        y = brentq(f, -0.9, 5.0, xtol=1e-15, rtol=8.9e-16, maxiter=500)
        print("%d,%d,%r,%d,%r,%d,%r,%r,%r" % (v, cpa, c, m, r, kind, clean, y, ai))


if __name__ == "__main__":
    main()
