/*
 * Builds the add-in's one shared state at its first use.
 */
#include "exotic/exotic_state.h"

namespace kedo::exotic {

ExoticState& exotic_state() {
    static ExoticState state;
    return state;
}

}  // namespace kedo::exotic
