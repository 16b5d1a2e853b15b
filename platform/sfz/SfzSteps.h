#pragma once

#include <cmath>

// A controller's (or the bend's) effect moved in steps of step (pitch_stepcc1=300, bend_step=100): the
// effect drops to the last whole step towards 0, so the controller's top still reaches its full depth. A
// step of 0 leaves the effect as it is.
inline double SfzStepped(double effect, double step)
{
    if (step <= 0) return effect;
    // The slack keeps a value that lies on a step, but not quite in floating point, on it.
    return std::trunc(effect / step + (effect >= 0 ? 1e-9 : -1e-9)) * step;
}
