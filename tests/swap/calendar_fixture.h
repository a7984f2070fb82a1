// An independent calendar for the swap tests, built on std::chrono: serials in
// the spreadsheet numbering (1 = 1 January 1900, 60 = the 29 February 1900
// that the numbering keeps, 61 = 1 March 1900), weekday masks and holiday
// lists of any shape.
#pragma once

#include <chrono>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "frame/num_array.h"

namespace swap_test {

namespace chr = std::chrono;

// Serial of a real calendar day (dates before 1 March 1900 skip serial 60).
inline double serial(chr::sys_days d) {
    const auto n = (d - chr::sys_days{chr::year{1899} / chr::December / 30}).count();
    return static_cast<double>(n >= 61 ? n : n - 1);
}
inline double serial(int y, unsigned m, unsigned d) {
    return serial(chr::sys_days{chr::year{y} / chr::month{m} / chr::day{d}});
}
inline chr::sys_days day_of(double serial) {
    const long s = static_cast<long>(serial);
    return chr::sys_days{chr::year{1899} / chr::December / 30} + chr::days{s >= 61 ? s : s + 1};
}

// y-m-d, for failure messages.
inline std::string text(chr::sys_days d) {
    const chr::year_month_day ymd{d};
    return std::to_string(int{ymd.year()}) + "-" + std::to_string(unsigned{ymd.month()}) + "-" +
           std::to_string(unsigned{ymd.day()});
}

// Day-of-week index of the add-in: 0 Saturday, 1 Sunday, ... 6 Friday.
inline int weekday_index(chr::sys_days d) { return static_cast<int>((chr::weekday{d}.c_encoding() + 1) % 7); }

// A holiday list as the host passes it: rows x columns cells.
class HolidayList {
public:
    HolidayList(std::size_t rows, std::size_t columns, const std::vector<double>& cells) {
        array_.reset(rows, columns);
        for (std::size_t i = 0; i < cells.size() && i < rows * columns; ++i) array_.get()->values[i] = cells[i];
    }
    explicit HolidayList(const std::vector<double>& cells) : HolidayList(cells.size(), 1, cells) {}
    const kedo::NumArray* get() const { return array_.get(); }

private:
    kedo::OwnedArray array_;
};

// Business days under a weekend mask and a set of whole holiday serials.
struct Calendar {
    unsigned weekend_mask = 3;
    std::set<long> holidays;

    bool is_business(chr::sys_days d) const {
        return ((weekend_mask >> weekday_index(d)) & 1u) == 0 && holidays.count(static_cast<long>(serial(d))) == 0;
    }
    chr::sys_days following(chr::sys_days d) const {
        while (!is_business(d)) d += chr::days{1};
        return d;
    }
    chr::sys_days preceding(chr::sys_days d) const {
        while (!is_business(d)) d -= chr::days{1};
        return d;
    }
    chr::sys_days modified_following(chr::sys_days d) const {
        const auto f = following(d);
        return chr::year_month_day{f}.month() == chr::year_month_day{d}.month() ? f : preceding(d);
    }
};

}  // namespace swap_test
