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

PPoint KeepFrameInsideArea(const PRect& client, const window_frame_extents& extents, const PRect& area)
{
    PPoint at = client.LeftTop();
    if (!area.IsValid() || area.Width() <= 0 || area.Height() <= 0) return at;
    const float outerWidth = client.Width() + static_cast<float>(extents.left + extents.right);
    const float outerHeight = client.Height() + static_cast<float>(extents.top + extents.bottom);
    float left = client.left - static_cast<float>(extents.left);
    float top = client.top - static_cast<float>(extents.top);
    // Right and bottom first, then left and top: the top-left corner wins when the frame cannot fit.
    left = std::max(std::min(left, area.right - outerWidth), area.left);
    top = std::max(std::min(top, area.bottom - outerHeight), area.top);
    at.x = left + static_cast<float>(extents.left);
    at.y = top + static_cast<float>(extents.top);
    return at;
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
