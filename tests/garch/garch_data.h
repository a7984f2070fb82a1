// The reference tables of the GARCH tests under tests/data: simulated price
// series and their fits, normality samples and results, incomplete gamma
// values and generator streams, each written once by
// tools/make_garch_reference.py.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qhr::data {

// The rows of a CSV table after its generator line and header, as fields.
inline std::vector<std::vector<std::string>> read_table(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/" + name);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string field;
        while (std::getline(s, field, ',')) fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// The closing prices simulated under model code 1, 2 or 3.
inline std::vector<double> series(int code) {
    std::vector<double> closes;
    for (const auto& row : read_table("garch_series.csv"))
        if (row.size() >= 3) closes.push_back(std::stod(row[static_cast<std::size_t>(code - 1)]));
    return closes;
}

// One row of garch_reference.csv: the parameters and the value.
struct ReferenceRow {
    std::vector<double> theta;
    double value = 0.0;
};

inline ReferenceRow reference(int code, const std::string& what) {
    for (const auto& row : read_table("garch_reference.csv")) {
        if (row.size() < 8 || std::stoi(row[0]) != code || row[1] != what) continue;
        ReferenceRow r;
        for (std::size_t i = 2; i < 7; ++i)
            if (!row[i].empty()) r.theta.push_back(std::stod(row[i]));
        r.value = std::stod(row[7]);
        return r;
    }
    return {};
}

}  // namespace qhr::data
