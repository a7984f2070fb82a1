#!/usr/bin/env bash
# Instructions per call of the scalar-family closed forms, counted by
# callgrind in the built add-in (build/lib/KEDOOPT.so by default), with a bare
# inline Black-Scholes of the same normal approximation as the floor:
#   tools/count_closed_form.sh [build-dir]
# Instruction counts do not depend on the machine's load, so before and after
# figures of a change compare exactly.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/driver.cpp" <<'CPP'
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench/black_scholes_floor.h"

extern "C" {
double QPR_PRICE(double, double, double, double, double, double, int16_t, int16_t);
double QPR_DELTA(double, double, double, double, double, double, int16_t, int16_t);
double QPR_GAMMA(double, double, double, double, double, double, int16_t, int16_t);
double QPR_KAPPA(double, double, double, double, double, double, int16_t, int16_t);
double QPR_THETA(double, double, double, double, double, double, int16_t, int16_t);
}
// The inline floor of bench/, out of line here so that callgrind can count it.
extern "C" __attribute__((noinline)) double floor_black_scholes(double r, double s, double k, double sigma, double t) {
    return kedo::bench::floor_black_scholes_call(r, s, k, sigma, t);
}
int main() {
    const int calls = 1000;
    volatile double sink = 0.0;
    for (int i = 0; i < calls; ++i) {
        const double k = 95.0 + (i % 11);
        sink = sink + floor_black_scholes(0.05, 100.0, k, 0.2, 1.0);
        sink = sink + QPR_PRICE(0.05, 100.0, k, 0.2, 1.0, 0.0, 1, 0);
        sink = sink + QPR_DELTA(0.05, 100.0, k, 0.2, 1.0, 0.0, 1, 0);
        sink = sink + QPR_GAMMA(0.05, 100.0, k, 0.2, 1.0, 0.0, 1, 0);
        sink = sink + QPR_KAPPA(0.05, 100.0, k, 0.2, 1.0, 0.0, 1, 0);
        sink = sink + QPR_THETA(0.05, 100.0, k, 0.2, 1.0, 0.0, 1, 0);
    }
    std::printf("%d calls each\n", calls);
    return 0;
}
CPP
g++ -O2 -std=c++20 -I. "$work/driver.cpp" -o "$work/driver" "$build/lib/KEDOOPT.so" -Wl,-rpath,"$(realpath "$build/lib")"
for fn in floor_black_scholes QPR_PRICE QPR_DELTA QPR_GAMMA QPR_KAPPA QPR_THETA; do
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$fn" --toggle-collect="$fn" "$work/driver" >/dev/null 2>&1
  total=$(callgrind_annotate "$work/out.$fn" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  printf '%-22s %8.1f instructions per call\n' "$fn" "$(echo "$total / 1000" | bc -l)"
done
