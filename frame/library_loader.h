// Looking up an export of a shared library by name (the Linux form).
#pragma once

namespace kedo::frame {

// Address of `symbol` in the library `library` (a file name such as
// "xlcall32.so") when the process has already loaded that library; null
// otherwise. Never loads the library itself.
void* find_loaded_symbol(const char* library, const char* symbol);

}  // namespace kedo::frame
