#include "platform/kit/Platform.h"

#include <algorithm>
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

bool PlatformUsers::Add(PlatformUser* user)
{
    std::lock_guard lock(fMutex);
    if (fEnded || user == nullptr) return false;
    fUsers.push_back(user);
    return true;
}

void PlatformUsers::Remove(PlatformUser* user)
{
    std::unique_lock lock(fMutex);
    fUsers.erase(std::remove(fUsers.begin(), fUsers.end(), user), fUsers.end());
    fTold.wait(lock, [this, user] { return fTelling != user; });
}

void PlatformUsers::End()
{
    std::unique_lock lock(fMutex);
    if (fEnded) return;
    fEnded = true;
    // One at a time and outside the lock: a user being told may wait for threads of its own that add or
    // remove other users meanwhile.
    while (!fUsers.empty())
    {
        PlatformUser* user = fUsers.front();
        fUsers.erase(fUsers.begin());
        fTelling = user;
        lock.unlock();
        user->OnPlatformEnding();
        lock.lock();
        fTelling = nullptr;
        fTold.notify_all();
    }
}

uint32_t GetModifiers()
{
    Platform* platform = Platform::Current();
    return platform != nullptr ? platform->GetModifiers() : 0;
}
