/*
 * Hands out one shared state, built on the first call. Reset goes field by field because atomics
 * rule out whole-struct assignment.
 */
#include "plugin/HostTransportState.h"

void HostTransportState::Reset()
{
    tempo.store(120.0);
    numerator = denominator = hostNumerator = hostDenominator = 4;
    songPosition.store(0);
    lastStoppedSamplePosition = 0;
    cachedStartTick.store(-1);
    followHostTempo.store(1);
    relativeSync.store(0);
}

HostTransportState& GetHostTransport()
{
    static HostTransportState state;
    return state;
}
