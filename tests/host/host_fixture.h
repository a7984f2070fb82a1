// The host stand-in with the add-in under test (KEDO_ADDIN_FILE) loaded once
// per test program.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "host/host_state.h"

namespace kedo::host::testing {

inline const LoadedAddin& addin_under_test() {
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
    return reinterpret_cast<Signature*>(dlsym(addin_under_test().handle, name));
}

}  // namespace kedo::host::testing
