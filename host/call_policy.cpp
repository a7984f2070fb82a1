/*
 * Picks the mutex to hold around an add-in call from the add-in's file name alone: a path is cut
 * to its stem, upper-cased and compared with fixed names. The locks are function statics, so
 * callers share them for the whole process.
 */
#include "host/call_policy.h"

namespace kedo::host {

namespace {

std::string file_stem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the first dot, so kedoint.so.1 gives kedoint.
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::mutex* call_lock(const std::string& addin_name) {
    static std::mutex interpolation_group;  // KEDOINT and the add-ins that read its buffer
    static std::mutex exotics_group;
    static std::mutex other_group;
    const std::string name = upper(addin_name);
    if (name == "KEDOOPT" || name == "KEDGARCH") return nullptr;
    if (name == "KEDOINT" || name == "KEDOSWAP" || name == "KEDOCONV" || name == "KEDOYLD") return &interpolation_group;
    if (name == "KEDOEXOT") return &exotics_group;
    return &other_group;
}

std::mutex* call_lock(const Registration& reg) { return call_lock(file_stem(reg.addin)); }

}  // namespace kedo::host
