#pragma once

#include "framework/PRandom.h"

#include <cstdint>

// Advances state by steps steps of RandomStep at once. The step is linear over GF(2), so a jump is a power of
// its matrix: logarithmic in steps where stepping one by one would take as long as the steps themselves.
void RandomJump(RandomState& state, uint64_t steps);
