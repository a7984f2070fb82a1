/*
 * Owns the one InterpState of the add-in and moves an argument out of the result buffer before a
 * call overwrites it.
 */
#include "interp/interp_state.h"

namespace kedo::interp {

const NumArray* InterpState::detached(const NumArray* argument) {
    if (argument != result.get()) return argument;
    const std::size_t count = element_count(argument);
    // The copy has the same capacity as the result buffer, so this test must come before shaping.
    if (count > result_capacity) return nullptr;
    argument_copy.shape(argument->rows, argument->columns);
    for (std::size_t i = 0; i < count; ++i) argument_copy[i] = argument->values[i];
    return argument_copy.get();
}

// Constructed on the first call; every later call gets the same object.
InterpState& interp_state() {
    static InterpState state;
    return state;
}

}  // namespace kedo::interp
