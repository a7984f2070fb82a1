// Loading shared libraries and looking up their exports by name (the Linux
// form).
#pragma once

namespace kedo::frame {

// Address of `symbol` in the library `library` (a file name such as
// "xlcall32.so") when the process has already loaded that library; null
// otherwise. Never loads the library itself.
void* find_loaded_symbol(const char* library, const char* symbol);

// Loads the library `file_name` from the folder of the library that holds
// `address` (the caller's own folder); null when it is not there or does not
// load. The library stays loaded.
void* load_library_beside(const void* address, const char* file_name);

// Loads the library `file_name` by the system's search rules; null when it
// cannot be loaded. The library stays loaded.
void* load_library(const char* file_name);

// Address of the export `symbol` of a loaded library; null when absent.
void* library_symbol(void* handle, const char* symbol);

}  // namespace kedo::frame
