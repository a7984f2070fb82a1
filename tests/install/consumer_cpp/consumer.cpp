// A C++17 program against the installed suite: a price, and a lookup with an
// array argument and an array result copied out of the add-in's block at once.
#include <kedo/kedoint.h>
#include <kedo/kedoopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Free {
    void operator()(NumArray* a) const { std::free(a); }
};
using Array = std::unique_ptr<NumArray, Free>;

Array column(const std::vector<double>& values) {
    Array a(static_cast<NumArray*>(std::malloc(sizeof(NumArray) + values.size() * sizeof(double))));
    a->rows = static_cast<uint16_t>(values.size());
    a->columns = 1;
    a->reserved = 0;
    for (std::size_t i = 0; i < values.size(); ++i) a->values[i] = values[i];
    return a;
}

std::string text(double x) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

}  // namespace

int main() {
    std::printf("%s\n\n", text(QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0)).c_str());
    const Array points = column({0.5, 1.5, 3.0}), times = column({0.25, 1.0, 2.0}), rates = column({0.045, 0.05, 0.055});
    const NumArray* r = QLR_LOOKUP(points.get(), times.get(), rates.get(), 1);
    const std::vector<double> copied(r->values, r->values + r->rows * r->columns);
    std::size_t width = 0;
    for (double v : copied) width = std::max(width, text(v).size());
    for (double v : copied) std::printf("%*s\n", static_cast<int>(width), text(v).c_str());
    std::printf("\n");
    return 0;
}
