// The functions of KEDOOPT (KEDO_ADDIN_FILE) as the kedo host calls them, for
// the benchmarks that evaluate worksheets.
#pragma once

#include <cstdio>
#include <string>

#include "host/formula.h"
#include "host/host_state.h"

namespace kedo::bench {

inline const kedo::host::FunctionTable& addin_functions() {
    static const kedo::host::FunctionTable table = [] {
        std::string error;
        if (!kedo::host::host_state().load(KEDO_ADDIN_FILE, error)) std::fprintf(stderr, "%s\n", error.c_str());
        return kedo::host::FunctionTable(kedo::host::host_state());
    }();
    return table;
}

}  // namespace kedo::bench
