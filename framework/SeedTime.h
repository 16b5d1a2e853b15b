#pragma once

#include <cstdint>

// The time a new seed mixes in with its draws from the random state: the clock's (microseconds since 1601,
// as SystemTimeMicros), or on a thread with a ScopedSeedTime the time it was given.
int64_t SeedTimeMicros();

// While one lives, the seeds made on its thread take the given time where they would mix in the clock's, so
// that a run given its own random state (ScopedRandomOverride) repeats exactly even where it seeds afresh.
// Scopes nest; the innermost one wins.
class ScopedSeedTime
{
public:
    explicit ScopedSeedTime(int64_t micros);
    ~ScopedSeedTime();
    ScopedSeedTime(const ScopedSeedTime&) = delete;
    ScopedSeedTime& operator=(const ScopedSeedTime&) = delete;

private:
    bool fHadPrevious;
    int64_t fPrevious;
};
