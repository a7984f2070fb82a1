// Calls a registered function with worksheet values: the arguments are
// converted by the letters of its type text and the call goes through libffi.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "host/host_state.h"
#include "host/value.h"

namespace kedo::host {

class Callable {
public:
    static constexpr std::size_t max_arguments = 64;

    // Prepares the call of `reg`; check valid() (an unknown letter or a missing
    // export makes it invalid).
    explicit Callable(const Registration& reg);
    ~Callable();
    Callable(const Callable&) = delete;
    Callable& operator=(const Callable&) = delete;

    bool valid() const { return valid_; }
    const std::string& problem() const { return problem_; }
    std::size_t arity() const { return arity_; }
    const Registration& registration() const { return *reg_; }

    // Converts `count` arguments and calls. Fewer arguments than registered
    // are passed as omitted; more give #VALUE!, as does an argument that does
    // not convert. An error value among the arguments is the result.
    // `returned`, when given, receives the array the function handed back (or
    // null), for a caller that releases multithread results.
    Value call(const Value* args, std::size_t count, const void** returned = nullptr) const;

private:
    struct Prepared;
    const Registration* reg_;
    std::unique_ptr<Prepared> prepared_;
    std::size_t arity_ = 0;
    bool valid_ = false;
    std::string problem_;
};

}  // namespace kedo::host
