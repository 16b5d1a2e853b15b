#include "library/SoundFontRoster.h"

#include <atomic>

namespace
{
std::atomic<SoundFontRoster*> gRoster{nullptr};
} // namespace

SoundFontRoster* GetSoundFontRoster()
{
    return gRoster.load(std::memory_order_acquire);
}

void SetSoundFontRoster(SoundFontRoster* roster)
{
    gRoster.store(roster, std::memory_order_release);
}
