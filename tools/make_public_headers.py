#!/usr/bin/env python3
"""Writes include/kedo/<add-in>.h from the add-ins' registration tables (names,
kinds and argument names of every registered procedure) and the one-line
documentation below. Run after a build when an add-in gains or changes a
function:  python3 tools/make_public_headers.py [--check] [build/lib]
--check writes nothing and fails when a header is out of step."""

import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "python"))

import kedo  # noqa: E402

C_ARG = {"B": "double", "I": "int16_t", "J": "int32_t", "K": "const NumArray*", "C": "const char*"}
C_RESULT = {"B": "double", "I": "int16_t", "J": "int32_t", "K": "NumArray*", "C": "const char*"}

# Parameter names where the registered argument name reads badly in C.
RENAME = {
    "class_": "option_class", "curve_1_df_2_yd": "curve_kind", "curve": "curve_kind", "lookup_time_s": "lookup_times",
    "col_offset_1": "column", "type_0c_1f_2cl": "cap_type", "equal_coupon_1_0": "equal_coupon",
    "timeseries_1_y_0_n": "time_series", "curr_xls_interface": "interface", "arg_1st_cpn_date": "first_coupon_date",
    "zero_yield_array_s": "zero_yield_arrays", "time_interval_years": "time_interval",
    "dividend_time_years": "dividend_times", "today_s_date": "today", "default": "default_value",
}

OPT = "rate, vol and div rate decimals (curves for the X family), time in years or expiry as a serial date"
GREEKS = {
    "PRICE": "option value", "DELTA": "delta (per unit of the underlying)",
    "ELASTICITY": "elasticity (delta x underlying / value)", "GAMMA": "gamma (delta per unit of the underlying)",
    "RHO": "rho (per percentage point of the rate)", "PHI": "phi (per percentage point of the dividend rate)",
    "THETA": "theta (value lost per trading day, 252 a year)",
    "THETA2": "theta2 (value lost per trading day, rate and carry held)",
    "DELTA_DECAY": "delta decay (delta change per trading day)",
    "DELTA_DECAY2": "delta decay2 (delta change per trading day, rate and carry held)",
    "KAPPA": "kappa/vega (per percentage point of volatility)", "VEGA": "kappa/vega (per percentage point of volatility)",
    "FUGIT": "fugit (expected life in years to early exercise)",
}
FAMILY = {"": "plain: scalar inputs, time in years", "D": "with discrete dividends (amounts, times in years)",
          "X": "dated: curves, discrete dividends, principal, basis, steps, dates"}

DOC = {}
for q, what in GREEKS.items():
    for f, how in FAMILY.items():
        DOC["QPR_%s%s" % (f, q)] = "%s of a vanilla option, %s; class 1 call 0 put, model codes in docs/codes.md; ERROR_VALUE on failure." % (what.capitalize(), how)
for f, how in FAMILY.items():
    DOC["QPR_%sIMPLIEDVOL" % f] = "Implied volatility (decimal) of an option price, %s; ERROR_VALUE when no volatility matches." % how
    DOC["QPR_%sIMPLIED_STRIKE" % f] = "Implied strike of an option price, %s; ERROR_VALUE when no strike matches." % how
    DOC["QPR_%sARRAY" % f] = ("The 13 results (price, delta, gamma, rho, theta, theta2, kappa, fugit, elasticity, phi, intrinsic, delta decay, delta decay2) "
                              "as a row (a column for a negative return type/dividend type), %s; ERROR_VALUE in failed slots. Static block: copy before the next call." % how)
    DOC["QPR_%sSINGLE" % f] = "One result chosen by return type (1 price, 2 delta, ... 13 delta decay2), %s; a negative vol reads the price and returns the implied volatility; -infinity for a bad selector." % how
for q in ("PRICE", "DELTA", "GAMMA", "RHO", "THETA", "THETA2", "KAPPA", "FUGIT"):
    DOC["QXR_CALC_" + q] = ("%s of an exotic option described by the exotic array (kinds in docs/codes.md), plain inputs, "
                           "by closed form, lattice (steps) or Monte Carlo (simulations); ERROR_VALUE on failure." % GREEKS[q].capitalize())
DOC.update({
    "QPR_WARRANT_DILUTION": "Value of a warrant with the dilution of the warrants issued, dated inputs as the X family; ERROR_VALUE on failure.",
    "QPR_SETOPTSTEP": "Sets the default binomial step count (42 at load) when n is not 0; returns the default in force (0 queries it).",
    "QPR_VOL_TOL": "Sets the implied-volatility tolerance in percent (0.5 at load) when positive; returns the tolerance in force.",
    "QPR_INTRINSIC_VALUE": "Intrinsic value max(S - K, 0) for a call (class 1), max(K - S, 0) for a put (class 0).",
    "QPR_NORMAL": "Standard normal cumulative probability of x.",
    "QPR_FWD_VOL": "Forward volatility between time1 and time2 (years) from the spot volatilities to each; ERROR_VALUE when the variance falls.",
    "QPR_CONTCOMP": "Continuously compounded rate of a money-market rate (decimal) over the given days and day bases; ERROR_VALUE on failure.",
    "QPR_DISPLAY_NUMBER": "The number as text in a display format (codes in docs/codes.md); static text, overwritten by the next call.",
    "QPR_IMPLY_DIVRATE": "Dividend rate (decimal, continuous) that makes the cash level grow to the future level.",
    "QPR_IMPLY_FUTURE": "Future level from the cash level, rate and dividend yield (decimals, continuous).",
    "QPR_IMPLY_CASH": "Cash level from the future level, rate and dividend yield (decimals, continuous).",
    "QPR_MROUND": "The number rounded to the nearest multiple of the fraction (toward zero for a negative fraction).",
    "QPR_FRACT_TO_DEC": "A price quoted in fractions (10.16 in 32nds) as a decimal (10.5).",
    "QLR_ZERO_SENS": "Present value totals of the cash flows against each zero curve given (one column per yield column); empty array on failure.",
    "QLR_ZERO_PV": "Present value of each cash flow against one zero curve (times in years, yields decimals); empty array on failure.",
    "QLR_STORE": "Stores a time or yield array in slot 1..32 for later lookups; 1 when stored, 0 when refused.",
    "QLR_LOOKUP": "Values interpolated at each lookup time with a technique (codes in docs/codes.md); empty array on failure. Shared static block.",
    "QLR_LOOKUP_COLS": "As QLR_LOOKUP reading value column `column` (1-based) with times taken from the spot time; empty array on failure.",
    "QLR_TWO_WAY_LOOKUP": "Value interpolated on a 2-D table at (row value, column value); ERROR_VALUE on failure.",
    "QLR_ARRAY_ROWS": "Row count of an array, 0 for NULL (not registered).",
    "QLR_ARRAY_COLS": "Column count of an array, 0 for NULL (not registered).",
    "QWR_DATESPOT": "Spot date (serial) of an interface array (compatibility); 0 when unusable.",
    "QWR_DISCF": "Discount factor at a date from an interface array (compatibility); 0 when unusable.",
    "QWR_DPA": "Day basis (days per year) of an interface array (compatibility); 0 when unusable.",
    "QWR_FRA": "Forward rate (decimal) between two dates from an interface array (compatibility); 0 when unusable.",
    "QWR_FX": "FX rate of an interface array (compatibility); 0 when unusable.",
    "QWR_SWAP": "Par swap rate (decimal) between two dates from an interface array (compatibility); 0 when unusable.",
    "QWR_WORK_DAY": "The date moved to Monday when it falls on a Saturday or Sunday (no holiday list).",
    "QWR_ZERO": "Zero rate (decimal) between two dates from an interface array (compatibility); 0 when unusable.",
    "QWR_VOL": "Volatility at a date from an interface array (compatibility); 0 when unusable.",
    "QWR_RATIO": "Blend weight at days from spot of an interface array (not registered); 0 when unusable.",
    "QWR_SZERO": "Zero rate at a date from an interface array (not registered); 0 when unusable.",
    "QWR_SSWAP": "Swap rate at a date from an interface array (not registered); 0 when unusable.",
    "QWR_ROUND": "The number rounded half away from zero to the given decimals (not registered).",
    "QWR_ROUNDDOWN": "The number rounded toward zero to the given decimals (not registered).",
    "QWR_CALCZERO": "Cash zero curve (date, discount factor, zero yield rows) from term rates in percent (compatibility); error block on failure.",
    "QWR_CALC_FINALZERO": "Final blended zero curve from cash and swap quotes (compatibility form of QWR_CREATE_SWAPZERO).",
    "QWR_CREATE_TERM_TREE": "Terminal probabilities of the Hull-White trinomial tree on a curve; +99999999.9 for unusable steps or volatility.",
    "QWR_BOND_OPTION": "European, Bermudan or American option on a bond on the trinomial tree (class 1 call 0 put); +99999999.9 for unusable steps or volatility.",
    "QWR_VARIABLE_OPTION": "Bond with a call/put schedule (rows of date, price, kind) on the trinomial tree; +99999999.9 for unusable steps or volatility.",
    "QWR_CONST_MAT_SWAP": "Constant-maturity swap value on the trinomial tree; +99999999.9 for unusable steps or volatility.",
    "QWR_DAYS_ACCRUED": "Days accrued between two dates under an accrued type (codes in docs/codes.md).",
    "QWR_ACCRUED": "Accrued interest between two dates on a nominal at a rate (decimal) under an accrued type, rounding rule and tax; 0 when unusable.",
    "QWR_DAY_OF_WEEK": "Day of the week of a serial date (0 Saturday .. 6 Friday).",
    "QWR_DAY_NAME": "Three-letter day name of a serial date (\"Fdy\" for Friday; one blank below 1), static text.",
    "QWR_DISPLAY_NUMBER": "The number as text in a display format (codes in docs/codes.md); static text.",
    "QWR_ISHOLIDAY": "1 when the date is a holiday or weekend under the holiday rule and lists, else 0.",
    "QWR_ADJUSTDATE": "Serial date of year/month/day (a year below 200 is 1900 + year) moved by a business-day rule; 0 for the null date.",
    "QWR_JUMPDAYS": "Serial date a number of business days from the start date.",
    "QWR_DAYS_BETWEEN": "Day count between two dates under the business-day and holiday rules.",
    "QWR_JUMPCPNS": "Serial date a number of coupon periods (coupons per year) from the start date, adjusted; 0 when the start is not a date.",
    "QWR_CREATEDATES": "Schedule of a leg as a column of serial dates (0 rows when the schedule cannot be built).",
    "QWR_CREATEALL": "Dates and cash flows of a fixed leg as rows of (date, amount), with principal exchanges and a premium.",
    "QWR_REVAL_SWAP_LEG": "Present value of one swap leg on a curve (equal coupon -1 floating, 0 fixed, 1 equal coupons); 0 when unusable.",
    "QWR_CONVERTDATE": "Serial date of a maturity description (\"3M\", \"2Y\", \"10D\") from the spot date, adjusted; 0 when unusable.",
    "QWR_CONTCOMP": "Continuously compounded rate of a money-market rate over the given days and bases; ERROR_VALUE on failure.",
    "QWR_CALC_DF": "Discount factors (curve kind 1) or zero yields (2) at each date from a curve or its storage key; 0 when unusable.",
    "QWR_CALC_DF_SPREAD": "As QWR_CALC_DF with a spread (decimal) added to the zero yields.",
    "QWR_CALC_FRA": "FRA rate (decimal, up to a year) between two dates on a day basis from a curve; 0 when unusable.",
    "QWR_CALC_DEPOSIT": "Deposit rate (decimal, up to a year), the same as QWR_CALC_FRA; 0 when unusable.",
    "QWR_CALC_FTR": "Futures rate (decimal) between two dates from a curve; 0 when unusable.",
    "QWR_CALC_ZERO": "Zero rate (decimal) at a frequency per year between two dates from a curve; 0 when unusable.",
    "QWR_CALC_SWAP": "Par swap rate (decimal) between two dates at a coupon frequency from a curve; 0 when unusable.",
    "QWR_CALC_SWAP_SL": "Par swap rate with a short last period; 0 when unusable.",
    "QWR_SWAP_EXACT": "Par swap rate on the exact adjusted schedule with an accrued type; 0 when unusable.",
    "QWR_BLEND": "Blended zero curve (date, discount factor, zero yield rows) from cash and swap curves; error block on failure.",
    "QWR_CREATE_ZERO": "Cash zero curve from deposit, futures, FRA or bill quotes in percent, kept under a storage key; error block on failure.",
    "QWR_CREATE_SWAPZERO": "Final blended zero curve from cash curves and swap quotes in percent, kept under a storage key; error block on failure.",
    "QWR_CALC_CAPCOLFLR": "Cap, floor or collar (type 0, 1, 2) value and figures on a curve by Black on the forwards; error block on failure.",
    "QWR_ANNUITY": "Present value of a 1% annuity on a nominal of 100 between two dates; 0 when unusable.",
    "QWR_ANNUITY_SL": "As QWR_ANNUITY with a short last period.",
    "QWR_ANNUITY_EXACT": "As QWR_ANNUITY on the exact adjusted schedule with an accrued type and spread.",
    "QWR_CALC_MARGIN": "Margin (decimal) over the curve of a leg on the exact schedule; 0 when unusable.",
    "QWR_REVAL_FRA": "Present value of a FRA trade (FRA type 0 discounts from the end, 1 from the start); 0 when unusable.",
    "QWR_REVAL_IRG": "Present value of an interest-rate guarantee on a nominal; 0 when unusable.",
    "QWR_CALC_IRG": "Interest-rate guarantee price (annualised percent) and sensitivities as a row; error block on failure.",
    "QWR_RATEVOL": "Volatility of a forward rate under the rate tree's model for option analysis; 0 when unusable.",
    "QVR_CONVERTIBLE_OPTION": "Convertible bond figures chosen by the letters of the request text (codes in docs/codes.md) as a row; ERROR_VALUE slots on failure. Static block.",
    "QVR_IMPLIEDVOL": "Share volatility (decimal) at which the convertible is worth the given clean price; ERROR_VALUE when none matches.",
    "QXR_CALC_ALL": "The 13 exotic results (as the options add-in's) for an exotic array (kinds in docs/codes.md), dated inputs; ERROR_VALUE slots on failure. Static block.",
    "QXR_CALC_ALL_SHORT": "QXR_CALC_ALL with plain inputs, 150 steps and no dividends (not registered).",
    "QXR_RAINBOW": "Two-asset binomial grid of joint probabilities and prices; error block on failure.",
    "QELT_MULTIASSET_MC": "Correlated terminal prices of several assets from forwards, a covariance table (or the store) and normal draws.",
    "QXR_CALC_VOL": "Sample volatility of a series (prices when time series is 1, else returns) per square-root year; ERROR_VALUE on failure.",
    "QXR_CALC_SKEW": "Sample skewness of a series (as QXR_CALC_VOL); ERROR_VALUE on failure.",
    "QXR_CALC_KURTOSIS": "Sample excess kurtosis of a series (as QXR_CALC_VOL); ERROR_VALUE on failure.",
    "QXR_CONTCOMP": "Continuously compounded rate of a money-market rate over the given days and bases; ERROR_VALUE on failure.",
    "QXR_IMPLIEDVOL": "Implied volatility (decimal) of an exotic price; ERROR_VALUE when no volatility matches.",
    "QXR_VOL_TOL": "Sets the exotic implied-volatility tolerance in percent (0.5 at load) when positive; returns the tolerance in force.",
    "QXR_INITIALISE_COVAR": "Replaces the covariance store by rows x rows zeros: returns rows, 0 (no store) for rows <= 0, -1 above 65535 or without memory.",
    "QXR_STORE_IN_COVAR": "Stores value at (row, col), 0-based, in the upper triangle of the covariance store: 1 stored, 0 outside it or without a store.",
    "QXR_BUILD_ARRAY": "The eight parameters as a 1 x 8 row, for building an exotic array.",
    "QHR_CLOSE_TO_RETURN": "Log returns of a column of closing prices; -99999999 - status/100 on failure.",
    "QHR_ESTIMATOR": "BHHH fit of a GARCH model (1 OGARCH, 2 N-GARCH, 3 EGARCH) to closing prices: column of code, closes per year, volatility, parameters.",
    "QHR_RES_VOL": "Residuals and volatilities (result request chooses) of closing prices under a fitted estimator column.",
    "QHR_CALC_PRICE": "Option price, standard error and 0 under GARCH or constant volatility (model codes in docs/codes.md); 0, the error value and the code on failure.",
    "QHR_VOL": "Forecast volatility (per square-root year) between two times of a fitted estimator; the long-run value when they are equal.",
    "QHR_NORMALITY_TEST": "Normality test of a sample: statistic and probability; -99999999 - status/100 on failure.",
    "QHR_NORMAL_RANDOM": "Column of standard normal draws from a seed (0 seeds from the clock).",
    "QHR_SIMULATOR": "Simulated price paths under GARCH or constant volatility as rows of prices.",
    "QDR_YC_STR_RANGE": "Yield to maturity of a clean price (mode 1) or price at a yield, with the accrued interest: 28 values, element 27 is 0 on success.",
})

ADDINS = [  # header, add-in, prefix, title, utilities present
    ("kedoopt.h", "KEDOOPT", "QPR", "the options add-in: vanilla options, Greeks, implied volatility and strike, rate utilities",
     ["GETVERSION", "MULTITHREAD", "FREE", "POINTERS"]),
    ("kedoint.h", "KEDOINT", "QLR", "the interpolation add-in: lookups, table slots, zero-curve present values",
     ["GETVERSION", "MULTITHREAD", "FREE", "POINTERS"]),
    ("kedoswap.h", "KEDOSWAP", "QWR", "the swap add-in: calendars, day counts, schedules, zero curves, queries, caps, the rate tree",
     ["GETVERSION"]),
    ("kedoconv.h", "KEDOCONV", "QVR", "the convertibles add-in", ["GETVERSION", "MULTITHREAD", "FREE"]),
    ("kedoexot.h", "KEDOEXOT", "QXR", "the exotics add-in: exotic options, rainbow grids, multi-asset draws, sample statistics",
     ["GETVERSION", "POINTERS"]),
    ("kedgarch.h", "KEDGARCH", "QHR", "the GARCH add-in: estimation, forecasts, simulation and pricing",
     ["GETVERSION", "MULTITHREAD", "FREE"]),
    ("kedoyld.h", "KEDOYLD", "QDR", "the yield add-in stand-in used by the convertibles add-in", []),
]

# Exports that are not registered, with their parameters (letters and names).
UNREGISTERED = {
    "KEDOINT": [("QLR_ARRAY_ROWS", "JK", ["array"]), ("QLR_ARRAY_COLS", "JK", ["array"])],
    "KEDOSWAP": [("QWR_RATIO", "BBK", ["days_from_spot", "interface"]), ("QWR_SZERO", "BBK", ["date", "interface"]),
                 ("QWR_SSWAP", "BBK", ["date", "interface"]), ("QWR_ROUND", "BBI", ["number", "decimals"]),
                 ("QWR_ROUNDDOWN", "BBI", ["number", "decimals"])],
    "KEDOEXOT": [("QXR_CALC_ALL_SHORT", "KBBBBBBIIK", ["rate", "spot", "strike", "vol", "time", "div_rate",
                                                      "option_class", "model", "exotic_array"])],
    "KEDOYLD": [("QDR_YC_STR_RANGE", "KIBBIBBBI", ["mode", "figure", "value_date", "cpa", "coupon", "maturity",
                                                  "redemption", "accrued_type"])],
}


def utilities(prefix, which):
    out = []
    if "GETVERSION" in which:
        out.append("/* The suite's version number: 800. */\nKEDO_IMPORT int32_t %s_GETVERSION(void);" % prefix)
    if "MULTITHREAD" in which:
        out.append("/* Multithread mode on (flag non-zero) or off; returns the new flag. On: every array result is a\n"
                   "   fresh heap block that the caller releases with %s_FREE. */\n"
                   "KEDO_IMPORT int32_t %s_MULTITHREAD(int32_t flag);" % (prefix, prefix))
    if "FREE" in which:
        out.append("/* Releases a heap result of multithread mode: 1 when released, 0 for a static block or with the\n"
                   "   mode off. */\nKEDO_IMPORT int32_t %s_FREE(NumArray* array);" % prefix)
    if "POINTERS" in which:
        out.append("/* The double p points to; KEDO_ERROR_VALUE for NULL. */\n"
                   "KEDO_IMPORT double %s_KEDODPTOD(const double* p);" % prefix)
        out.append("/* Element index (1-based, row-major) of an array; KEDO_ERROR_VALUE for NULL or an index outside it. */\n"
                   "KEDO_IMPORT double %s_KEDOAPTOD(const NumArray* array, int16_t index);" % prefix)
    return out


def c_name(k):
    k = RENAME.get(k, k)
    return k.rstrip("_")


def declaration(name, letters, params):
    doc = DOC.get(name)
    if not doc:
        sys.exit("no documentation line for %s" % name)
    head = "KEDO_IMPORT %s %s(" % (C_RESULT[letters[0]], name)
    parts = ["%s %s" % (C_ARG[c], p) for c, p in zip(letters[1:], params)] or ["void"]
    lines, line = [], head
    for i, part in enumerate(parts):
        piece = part + (", " if i + 1 < len(parts) else ");")
        if len(line) + len(piece.rstrip()) > 110 and line.strip():
            lines.append(line.rstrip())
            line = "    "
        line += piece
    lines.append(line)
    return "/* %s */\n%s" % (doc, "\n".join(lines))


def main():
    args = [a for a in sys.argv[1:] if a != "--check"]
    check = "--check" in sys.argv
    kedo.load(args[0] if args else None)
    host = kedo._host
    stale = []
    by_addin = {}
    seen = set()
    for info in host.registrations():
        if info.procedure in seen:
            continue
        seen.add(info.procedure)
        by_addin.setdefault(info.addin, []).append(info)
    for header, addin, prefix, title, utils in ADDINS:
        guard = "KEDO_%s_H" % addin
        body = utilities(prefix, utils)
        for info in by_addin.get(addin, []):
            params = []
            for k in info.keywords:
                p = c_name(k)
                while p in params:
                    p += "_2"
                params.append(p)
            body.append(declaration(info.procedure, info.type_text, params))
        for name, letters, params in UNREGISTERED.get(addin, []):
            body.append(declaration(name, letters, params))
        text = ["/* %s.so: %s.\n   Generated by tools/make_public_headers.py from the registration table. */" % (addin, title),
                "#ifndef %s" % guard, "#define %s" % guard, "", "#include <kedo/kedotypes.h>", "",
                "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
        text += [b + "\n" for b in body]
        text += ["#ifdef __cplusplus", "}", "#endif", "", "#endif"]
        out = "\n".join(text) + "\n"
        out = re.sub(r"\n{3,}", "\n\n", out)
        path = os.path.join(ROOT, "include", "kedo", header)
        if check:
            try:
                with open(path) as f:
                    if f.read() == out:
                        continue
            except OSError:
                pass
            stale.append(header)
            continue
        with open(path, "w") as f:
            f.write(out)
    if stale:
        print("out of step with the registration tables: %s; run python3 tools/make_public_headers.py"
              % ", ".join("include/kedo/" + h for h in stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
