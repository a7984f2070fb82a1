#include "frame/library_loader.h"

#include <dlfcn.h>

namespace kedo::frame {

void* find_loaded_symbol(const char* library, const char* symbol) {
    if (!library || !symbol) return nullptr;
    // RTLD_NOLOAD only answers for a library already in the process; the extra
    // reference it takes is dropped again at once.
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return nullptr;
    void* address = dlsym(handle, symbol);
    dlclose(handle);
    return address;
}

}  // namespace kedo::frame
