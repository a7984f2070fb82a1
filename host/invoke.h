// Calls a registered function with worksheet values: the arguments are
// converted by the letters of its type text and the call goes through libffi.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/host_state.h"
#include "host/value.h"
#include "kedo/kedotypes.h"

namespace kedo::host {

// How calls into one add-in are made while a sheet is evaluated on several
// threads. An add-in with a MULTITHREAD switch and a FREE function hands each
// caller its own array blocks and may be called from several threads at
// once. Any other add-in, one that keeps stores between calls, or one that
// calls into another add-in's shared blocks is `serial`: its calls are made
// one at a time, with no other call in flight, in the order of one thread.
struct AddinCalls {
    int32_t (*set_multithread)(int32_t) = nullptr;
    int32_t (*release)(NumArray*) = nullptr;
    bool serial = true;
};

struct CallPolicy {
    std::mutex serial_lock;
    bool parallel = false;  // the add-ins are in multithread mode
};

class Callable {
public:
    static constexpr std::size_t max_arguments = 64;

    // Prepares the call of `reg`; check valid() (an unknown letter or a missing
    // export makes it invalid).
    explicit Callable(const Registration& reg, const AddinCalls* addin = nullptr, CallPolicy* policy = nullptr);
    ~Callable();
    Callable(const Callable&) = delete;
    Callable& operator=(const Callable&) = delete;

    bool valid() const { return valid_; }
    const std::string& problem() const { return problem_; }
    std::size_t arity() const { return arity_; }
    const Registration& registration() const { return *reg_; }
    // True when calls must be made alone, in the order of one thread.
    bool serial() const { return !addin_ || addin_->serial; }

    // Converts `count` arguments and calls. Fewer arguments than registered
    // are passed as omitted; more give #VALUE!, as does an argument that does
    // not convert. An error value among the arguments is the result. When an
    // argument does not convert, `bad_argument` (if given) gets its number,
    // from 1.
    Value call(const Value* args, std::size_t count, std::size_t* bad_argument = nullptr) const;

private:
    struct Prepared;
    Value invoke(const Value* args, std::size_t count, std::size_t* bad_argument) const;

    const Registration* reg_;
    const AddinCalls* addin_;
    CallPolicy* policy_;
    // Set once an array result came back as the caller's own block: later
    // calls need not hold the lock.
    mutable std::atomic<bool> own_blocks_{false};
    std::unique_ptr<Prepared> prepared_;
    std::size_t arity_ = 0;
    bool valid_ = false;
    std::string problem_;
};

}  // namespace kedo::host
