// The exotic engine: the entry rules of a request, the routing of every kind
// and model parity to the closed forms, the lattice, the Monte Carlo engine or
// the GARCH add-in, the lattice Greeks with their one-day shifts, the bumped
// Greeks and the re-valuation route.
#pragma once

#include "exotic/exotic_request.h"

namespace kedo::exotic {

// Values the request into `result` (the values the selector asks for; the
// others stay ERROR_VALUE) and returns it. A block without an array is left
// alone.
ResultBlock& exotic_engine(const ExoticInputs& in, int selector, ResultBlock& result);

}  // namespace kedo::exotic
