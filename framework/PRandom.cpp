#include "framework/PRandom.h"

#include "framework/SeedTime.h"

#include <mutex>
#include <utility>

namespace
{

// A short critical section: one step or one copy. Contention is rare (the generators draw from their own
// states), so a plain mutex costs next to nothing.
std::mutex gGlobalMutex;
RandomState gGlobalState = kGlobalRandomStart;
// The state of this thread's innermost ScopedRandomOverride; only its own thread touches it, so no lock.
thread_local RandomState* gThreadOverride = nullptr;

constexpr uint64_t ReverseBytes(uint64_t v)
{
    uint64_t out = 0;
    for (int i = 0; i < 8; ++i, v >>= 8)
        out = (out << 8) | (v & 0xFF);
    return out;
}
static_assert(ReverseBytes(0x0102030405060708ull) == 0x0807060504030201ull);

uint64_t GlobalStep()
{
    if (gThreadOverride) return RandomStep(*gThreadOverride);
    std::lock_guard lock(gGlobalMutex);
    return RandomStep(gGlobalState);
}

} // namespace

ScopedRandomOverride::ScopedRandomOverride(RandomState& state) : fPrevious(gThreadOverride)
{
    gThreadOverride = &state;
}

ScopedRandomOverride::~ScopedRandomOverride()
{
    gThreadOverride = fPrevious;
}

RandomState GetGlobalRandomState()
{
    if (gThreadOverride) return *gThreadOverride;
    std::lock_guard lock(gGlobalMutex);
    return gGlobalState;
}

void SetGlobalRandomState(const RandomState& state)
{
    if (gThreadOverride)
    {
        *gThreadOverride = state;
        return;
    }
    std::lock_guard lock(gGlobalMutex);
    gGlobalState = state;
}

float RandomDouble(RandomState* state)
{
    return RandomFraction31(state ? RandomStep(*state) : GlobalStep());
}

float RandomGlobalFraction15()
{
    return RandomFraction15(GlobalStep());
}

uint64_t RandomSeed(RandomState* out)
{
    return out ? RandomSeedAt(out, SeedTimeMicros()) : 0;
}

uint64_t RandomSeedAt(RandomState* out, int64_t micros)
{
    if (!out) return 0;
    const auto t = static_cast<uint64_t>(micros);
    const uint64_t reversed = ReverseBytes(t);
    uint64_t first;
    uint64_t second;
    if (gThreadOverride)
    {
        first = RandomStep(*gThreadOverride);
        second = RandomStep(*gThreadOverride);
    }
    else
    {
        // Both steps at once: another thread's seed cannot take the step between them.
        std::lock_guard lock(gGlobalMutex);
        first = RandomStep(gGlobalState);
        second = RandomStep(gGlobalState);
    }
    out->s0 = first + reversed + t;
    out->s1 = second + reversed + out->s0;
    return out->s1;
}

int32_t RandomIndex(int32_t count, RandomState* state)
{
    const float f = state ? RandomFraction31(RandomStep(*state)) : RandomGlobalFraction15();
    return RandomIndexFromFraction(count, f);
}

void ShuffleItems(TArray<int>& items, RandomState* state)
{
    const int n = items.CountItems();
    if (n <= 1) return;
    int* data = items.begin();
    if (n == 2)
    {
        std::swap(data[0], data[1]);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        int e = RandomIndex(n, state);
        if (e == i) e = i < n - 1 ? i + 1 : i - 1;
        std::swap(data[i], data[e]);
    }
}
