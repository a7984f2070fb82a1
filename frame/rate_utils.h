// Small rate and number utilities that several add-ins offer under their own
// prefixes: money-market to continuous rate conversion, number display in
// decimals or ticks, rounding to a multiple, fraction-quoted prices, forward
// volatility and the cash-and-carry relations. All are pure functions that
// report failures as ERROR_VALUE and never throw.
#pragma once

#include <cstddef>

namespace kedo::frame {

// Continuously compounded rate on a year of `cont_basis` days (365 when not
// positive) over the span value_day - spot_day, quoted per `maturity_days`.
// `mmkt_basis` (its absolute value) is a compounding code when it rounds to
// 0 to 7: 0, 1 continuous; 2, 3 simple interest on 360 / 365 days; 4 to 7
// annual, semi-annual, quarterly, monthly. From 8 on it is the number of days
// in the simple-interest year. ERROR_VALUE when maturity_days is 0 or the
// growth factor is not positive.
double contcomp(double spot_day, double maturity_days, double value_day, double mmkt_basis,
                double mmkt_rate, double cont_basis) noexcept;

// The swap add-in's variant: `mmkt_basis` is always a day count of the simple-
// interest year (below 1 day, or a zero span, means no discounting), there is
// no default for `cont_basis`, and unusable inputs give 0 instead of an error.
double swap_contcomp(double spot_day, double maturity_days, double value_day, double mmkt_basis,
                     double mmkt_rate, double cont_basis) noexcept;

// Writes x as text into buffer (at most `size` bytes, always terminated when
// size > 0) and returns buffer. The first character is the sign: a blank, or
// "-" for a negative number. Formats: 0 and 1, 15 and 3 decimals; 2, 4, 6
// ticks of 32, 64 or 100 as "W.TT" plus a character showing the rounding
// ("+" rounded down, "-" rounded up, blank when close); 3, 5, 7 the same
// denominators with the tick count to one decimal, "W'TT.T" (or "TT.T" when
// the whole part is 0). Any other format gives "Invalid format type".
// Infinity prints as " inf" or "-inf" and a NaN as " nan" in every valid
// format, whatever its sign bit.
const char* display_number(double x, int format, char* buffer, std::size_t size) noexcept;

// x rounded to a multiple of |fraction|: the nearest one (halves away from
// zero) when fraction > 0, toward zero when fraction < 0; x itself when 0.
double mround(double x, double fraction) noexcept;

// A price quoted as whole part and two-digit numerator (10.16 = 10 16/32 for
// fraction 32) converted to decimal; x itself when fraction is 0.
double fract_to_dec(double x, double fraction) noexcept;

// Volatility between t1 and t2 implied by the term volatilities vol1 to t1
// and vol2 to t2. ERROR_VALUE when the forward variance is negative, or when
// the times are equal and the volatilities differ.
double fwd_vol(double t1, double vol1, double t2, double vol2) noexcept;

// Cash-and-carry, with F = C * exp((r - q) * t): the dividend yield q that
// equates cash and future (ERROR_VALUE unless F, C and t are positive), the
// future level, and the cash level (ERROR_VALUE when the growth underflows
// to 0).
double imply_divrate(double rate, double years, double cash, double future) noexcept;
double imply_future(double rate, double years, double cash, double div_yield) noexcept;
double imply_cash(double rate, double years, double future, double div_yield) noexcept;

}  // namespace kedo::frame
