/*
 * Gives C callers a view of the one shared host state, turning C++ failures into 0 or null. A
 * caller loads add-ins, takes the count, then asks for each registration by index. Returned texts
 * point into the stored registrations and stay the host's, so copy them before another load can
 * change that list.
 */
#include "host/host_records.h"

#include <cstring>
#include <string>

#include "host/host_state.h"

namespace {

const kedo::host::Registration* registration(int index) {
    const auto& all = kedo::host::host_state().registrations();
    if (index < 0 || static_cast<std::size_t>(index) >= all.size()) return nullptr;
    return &all[static_cast<std::size_t>(index)];
}

}  // namespace

extern "C" int kedo_host_load(const char* path, char* error, size_t error_size) {
    std::string why;
    try {
        if (path && kedo::host::host_state().load(path, why)) return 1;
        if (!path) why = "no add-in file named";
    } catch (...) {
        why = "out of memory";
    }
    if (error && error_size > 0) {
        // One byte is kept for the terminator: with error_size 4, "no add-in file named" arrives
        // as "no " and a zero byte.
        const std::size_t n = why.size() < error_size - 1 ? why.size() : error_size - 1;
        std::memcpy(error, why.data(), n);
        error[n] = '\0';
    }
    return 0;
}

extern "C" int kedo_host_registration_count(void) {
    return static_cast<int>(kedo::host::host_state().registrations().size());
}

extern "C" const char* kedo_host_registration_text(int index, int text) {
    const auto* r = registration(index);
    if (!r || text < 0 || text >= 15) return nullptr;
    return r->texts[text].c_str();
}

extern "C" const char* kedo_host_registration_addin(int index) {
    const auto* r = registration(index);
    return r ? r->addin.c_str() : nullptr;
}

extern "C" void* kedo_host_registration_address(int index) {
    const auto* r = registration(index);
    return r ? r->address : nullptr;
}
