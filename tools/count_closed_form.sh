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
extern "C" {
double QPR_PRICE(double, double, double, double, double, double, int16_t, int16_t);
double QPR_DELTA(double, double, double, double, double, double, int16_t, int16_t);
double QPR_GAMMA(double, double, double, double, double, double, int16_t, int16_t);
double QPR_KAPPA(double, double, double, double, double, double, int16_t, int16_t);
}
__attribute__((noinline)) double floor_ncdf(double x) {
    const double z = std::fabs(x);
    const double k = 1.0 / (1.0 + 0.2316419 * z);
    const double poly =
        k * (0.31938153 + k * (-0.356563782 + k * (1.781477937 + k * (-1.821255978 + k * 1.330274429))));
    const double g = 0.3989422808201694 * std::exp(-x * x / 2.0) * poly;
    return x >= 0.0 ? 1.0 - g : g;
}
extern "C" __attribute__((noinline)) double floor_black_scholes(double r, double s, double k, double sigma, double t) {
    const double vol_t = sigma * std::sqrt(t);
    const double d1 = (std::log(s / k) + (r + sigma * sigma / 2.0) * t) / vol_t;
    const double d2 = d1 - vol_t;
    return s * floor_ncdf(d1) - k * std::exp(-r * t) * floor_ncdf(d2);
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
    }
    std::printf("%d calls each\n", calls);
    return 0;
}
CPP
g++ -O2 -std=c++20 "$work/driver.cpp" -o "$work/driver" "$build/lib/KEDOOPT.so" -Wl,-rpath,"$(realpath "$build/lib")"
for fn in floor_black_scholes QPR_PRICE QPR_DELTA QPR_GAMMA QPR_KAPPA; do
  valgrind --tool=callgrind --callgrind-out-file="$work/out.$fn" --toggle-collect="$fn" "$work/driver" >/dev/null 2>&1
  total=$(callgrind_annotate "$work/out.$fn" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  printf '%-22s %8.1f instructions per call\n' "$fn" "$(echo "$total / 1000" | bc -l)"
done
