#include "platform/kit/Platform.h"

#include <atomic>

namespace
{
std::atomic<Platform*> gCurrentPlatform{nullptr};
std::atomic<uint64_t> gNextPlatformSerial{1};
} // namespace

uint64_t Platform::NextSerial()
{
    return gNextPlatformSerial.fetch_add(1, std::memory_order_relaxed);
}

Platform* Platform::Current()
{
    return gCurrentPlatform.load(std::memory_order_acquire);
}

void Platform::SetCurrent(Platform* platform)
{
    gCurrentPlatform.store(platform, std::memory_order_release);
}

uint32_t GetModifiers()
{
    Platform* platform = Platform::Current();
    return platform != nullptr ? platform->GetModifiers() : 0;
}
