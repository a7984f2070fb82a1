// A plain C face of the host stand-in for programs that host the add-ins
// themselves (the Python package): load an add-in and read back what it
// registered.
#pragma once

#include <stddef.h>

#define KEDO_HOST_C_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Loads the add-in at `path` and calls its open entry point (once per file).
// Returns 1, or 0 with the reason copied into `error` (cut to `error_size`).
KEDO_HOST_C_API int kedo_host_load(const char* path, char* error, size_t error_size);

// Registrations received so far, in the order the add-ins made them.
KEDO_HOST_C_API int kedo_host_registration_count(void);

// Text `text` (0 procedure, 1 type text, 2 function text, 3 argument text,
// 4 macro type, 5 category, 6 shortcut, 7 help topic, 8 function help,
// 9..14 argument help) of registration `index`; null when out of range.
KEDO_HOST_C_API const char* kedo_host_registration_text(int index, int text);

// File the registering add-in was loaded from; null when out of range.
KEDO_HOST_C_API const char* kedo_host_registration_addin(int index);

// Address of the registered procedure; null when out of range or not exported.
KEDO_HOST_C_API void* kedo_host_registration_address(int index);

#ifdef __cplusplus
}
#endif
