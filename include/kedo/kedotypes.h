/* The value types every KEDO add-in shares: the number array, the error value
   and the rules for array results.

   Arguments. Numbers are doubles (rates and volatilities decimals per year,
   times in years of 365 days, dates as serial day numbers: a time argument
   above 300 of the options, exotics and GARCH add-ins is read as a date).
   Short codes are int16_t, long codes int32_t, texts NUL-terminated
   single-byte strings. An array argument may be NULL (absent); it stays the
   caller's and is never changed.

   Array results. A function returning NumArray* returns, by default, the
   add-in's static result block: it belongs to the add-in, is overwritten by
   the add-in's next array call (of that function or the family sharing the
   block, which for the interpolation add-in is every array function), and is
   never released. Copy what you need at once. With the add-in's
   PREFIX_MULTITHREAD(1), functions that honour the mode return a fresh heap
   block instead, which the caller releases with the same add-in's PREFIX_FREE.

   Failures are in-band: KEDO_ERROR_VALUE (tested bit for bit with
   kedo_is_error), or the value a function documents (negative infinity for
   the selection functions, 0 for many curve queries, +99999999.9 for unusable
   rate-tree inputs, -99999999 - status/100 in the GARCH add-in, an empty array
   for lookups). No function raises or aborts. */
#ifndef KEDO_KEDOTYPES_H
#define KEDO_KEDOTYPES_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangular array of doubles exactly as the host lays it out: two 16-bit
   counts at bytes 0 and 2, four bytes of padding, then rows x columns values
   in row-major order from byte 8 (element (i, j), 0-based, is
   values[i * columns + j]). Allocate sizeof(NumArray) + n * sizeof(double). */
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#endif
typedef struct NumArray {
    uint16_t rows;
    uint16_t columns;
    uint32_t reserved; /* padding; set it to 0 */
    double values[];
} NumArray;
#if defined(__cplusplus) && defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

/* The error value returned for invalid input, failed numerics or a search
   that does not converge. */
#define KEDO_ERROR_VALUE (-99999999.9)

/* 1 when x is the error value, compared bit for bit (never by range or sign). */
static inline int kedo_is_error(double x) {
    const double e = KEDO_ERROR_VALUE;
    return memcmp(&x, &e, sizeof x) == 0;
}

#if defined(__GNUC__)
#define KEDO_IMPORT __attribute__((visibility("default")))
#else
#define KEDO_IMPORT
#endif

#ifdef __cplusplus
}
#endif

#endif
