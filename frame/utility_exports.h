// The per-add-in utility exports, generated under each add-in's prefix from the
// one definition below.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "frame/result_block.h"

#define KEDO_API __attribute__((visibility("default")))

// PREFIX_GETVERSION: the suite's version number.
#define KEDO_EXPORT_GETVERSION(PREFIX) \
    extern "C" KEDO_API int32_t PREFIX##_GETVERSION() { return ::kedo::frame::suite_version; }

// PREFIX_MULTITHREAD: switches per-call heap results on or off.
#define KEDO_EXPORT_MULTITHREAD(PREFIX, MODE)                \
    extern "C" KEDO_API int32_t PREFIX##_MULTITHREAD(int32_t flag) { \
        return (MODE).set_multithread(flag);                 \
    }

// PREFIX_FREE: releases a heap result handed out in multithread mode.
#define KEDO_EXPORT_FREE(PREFIX, MODE) \
    extern "C" KEDO_API int32_t PREFIX##_FREE(::kedo::NumArray* array) { return (MODE).release(array); }

// PREFIX_KEDODPTOD and PREFIX_KEDOAPTOD: read a value through a pointer.
#define KEDO_EXPORT_POINTER_READERS(PREFIX)                                          \
    extern "C" KEDO_API double PREFIX##_KEDODPTOD(const double* p) {                 \
        return ::kedo::frame::read_pointer(p);                                       \
    }                                                                                \
    extern "C" KEDO_API double PREFIX##_KEDOAPTOD(const ::kedo::NumArray* array, int16_t index) { \
        return ::kedo::frame::read_array_element(array, index);                      \
    }

// The full set, for add-ins that carry all five.
#define KEDO_EXPORT_UTILITIES(PREFIX, MODE) \
    KEDO_EXPORT_GETVERSION(PREFIX)          \
    KEDO_EXPORT_MULTITHREAD(PREFIX, MODE)   \
    KEDO_EXPORT_FREE(PREFIX, MODE)          \
    KEDO_EXPORT_POINTER_READERS(PREFIX)
