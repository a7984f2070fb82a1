/*
 * Wraps the dynamic loader so that a failure, including a null argument, comes back as a null
 * pointer. Handles from load_library_beside or load_library go to library_symbol, while
 * find_loaded_symbol takes names and keeps no handle.
 */
#include "frame/library_loader.h"

#include <dlfcn.h>

#include <string>

namespace kedo::frame {

void* find_loaded_symbol(const char* library, const char* symbol) {
    if (!library || !symbol) return nullptr;
    // RTLD_NOLOAD only answers for a library already in the process; the extra
    // reference it takes is dropped again at once.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* address = dlsym(handle, symbol);
    // The address stays usable only while whoever loaded the library keeps it loaded.
    dlclose(handle);
    return address;
}

void* load_library_beside(const void* address, const char* file_name) {
    if (!address || !file_name) return nullptr;
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return nullptr;
    std::string path(info.dli_fname);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    // Keeping the slash turns "/opt/a/x.so" into "/opt/a/", ready for the file name.
    path.resize(slash + 1);
    path += file_name;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* load_library(const char* file_name) {
    if (!file_name) return nullptr;
    return dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
}

void* library_symbol(void* handle, const char* symbol) {
    if (!handle || !symbol) return nullptr;
    return dlsym(handle, symbol);
}

}  // namespace kedo::frame
