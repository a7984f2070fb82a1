/*
 * Builds the one shared state on first use, then returns it.
 */
#include "yield/yield_state.h"

namespace kedo::yield {

YieldState& yield_state() {
    static YieldState state;
    return state;
}

}  // namespace kedo::yield
