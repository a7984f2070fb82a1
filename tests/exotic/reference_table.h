// The reference tables of tests/data, and the values of exotic_reference.csv
// (generated once by tools/make_exotic_reference.cpp with QuantLib's analytic
// engines).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"

namespace qxr {

struct Reference {
    std::string name;
    int kind = 0;
    int option_class = 1;
    double spot = 0, strike = 0, rate = 0, div_rate = 0, vol = 0, time = 0, e1 = 0, e2 = 0, e3 = 0, value = 0;
};

// The data lines of a table in tests/data (its comment lines and its header
// line skipped), each with its commas as blanks, to be read field by field.
inline std::vector<std::string> data_lines(const std::string& file) {
    std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/" + file);
    EXPECT_TRUE(in.good()) << file << " missing";
    std::vector<std::string> lines;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::replace(line.begin(), line.end(), ',', ' ');
        lines.push_back(line);
    }
    return lines;
}

// The rows named `name`.
inline std::vector<Reference> reference_rows(const std::string& name) {
    std::vector<Reference> rows;
    for (const std::string& line : data_lines("exotic_reference.csv")) {
        std::istringstream s(line);
        Reference r;
        s >> r.name >> r.kind >> r.option_class >> r.spot >> r.strike >> r.rate >> r.div_rate >> r.vol >> r.time >>
            r.e1 >> r.e2 >> r.e3 >> r.value;
        if (r.name == name) rows.push_back(r);
    }
    EXPECT_FALSE(rows.empty()) << name;
    return rows;
}

// The request of a reference row on the lattice (model 1), e[1..3] from it.
inline Request request_from(const Reference& ref) {
    Request rq;
    rq.rate = ref.rate;
    rq.spot = ref.spot;
    rq.strike = ref.strike;
    rq.vol = ref.vol;
    rq.time = ref.time;
    rq.div_rate = ref.div_rate;
    rq.option_class = static_cast<int16_t>(ref.option_class);
    rq.model = 1;
    rq.exotic = {static_cast<double>(ref.kind), ref.e1, ref.e2, ref.e3};
    return rq;
}

}  // namespace qxr
