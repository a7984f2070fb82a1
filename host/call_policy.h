// Which worksheet functions a multithreaded caller may run at once.
//
// The options and GARCH add-ins keep no unguarded state that a call writes,
// once their multithread mode is on (array results are then per-call heap
// blocks): their functions run concurrently. The other add-ins write shared
// state on every call: the interpolation add-in's one result buffer (which
// the swap and convertibles add-ins also read through QLR_LOOKUP_COLS), the
// yield stand-in's result block, the swap add-in's result block and curve
// store, the exotics add-in's result blocks and covariance store. Calls of
// one such group are made one at a time, under the group's lock.
#pragma once

#include <mutex>
#include <string>

#include "host/host_state.h"

namespace kedo::host {

// The lock to hold around a call of a function of the add-in `name` (file
// name without directory and extension); null when the call may run beside
// any other. Add-ins that are not known are serialised with one another.
std::mutex* call_lock(const std::string& addin_name);

// The same for a registration.
std::mutex* call_lock(const Registration& reg);

}  // namespace kedo::host
