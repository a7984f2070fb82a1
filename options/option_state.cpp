/*
 * Creates the add-in's one shared OptionsState on first use.
 */
#include "options/option_state.h"

namespace kedo::options {

OptionsState& options_state() {
    static OptionsState state;
    return state;
}

}  // namespace kedo::options
