// Worksheet arguments for the robustness driver, generated from a function's
// type letters: numbers from an edge table and at random, codes across their
// whole range, arrays of every shape the array image holds, texts empty,
// long and non-ASCII. Everything follows from the seed, so a call can be
// generated again from it.
#pragma once

#include <cstdint>
#include <string>

#include "host/value.h"

namespace kedo::fuzz {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // 0 .. n - 1 (n > 0).
    uint64_t below(uint64_t n) { return next() % n; }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// The seed of call `index` of the function `name` in a run seeded `seed`.
uint64_t call_seed(uint64_t seed, const std::string& name, uint64_t index);

class ArgumentGenerator {
public:
    // `tame` keeps to ordinary market values (the reference calls); otherwise
    // every value kind is drawn, edge values often. `max_elements` bounds the
    // arrays (at most the 65535 rows of the image).
    ArgumentGenerator(uint64_t seed, bool tame, std::size_t max_elements = 65535);

    // An argument for the type letter `letter` (B, I, J, K or C); now and then
    // omitted or of another kind, as a worksheet cell may be.
    host::Value argument(char letter);

    host::Value number();
    host::Value short_code();
    host::Value long_code();
    host::Value array();
    host::Value text();

private:
    double number_value();
    double tame_number();
    Random random_;
    bool tame_;
    std::size_t max_elements_;
};

}  // namespace kedo::fuzz
