// The host stand-in with KEDOOPT loaded once per test program.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "host/host_state.h"

namespace kedo::host::testing {

inline const LoadedAddin& options_addin() {
    static const LoadedAddin* addin = [] {
        std::string error;
        const LoadedAddin* a = host_state().load(KEDO_ADDIN_FILE, error);
        if (!a) ADD_FAILURE() << error;
        return a;
    }();
    return *addin;
}

template <typename Signature>
Signature* export_of(const char* name) {
    return reinterpret_cast<Signature*>(dlsym(options_addin().handle, name));
}

}  // namespace kedo::host::testing
