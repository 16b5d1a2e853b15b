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

std::vector<monitor_area> MonitorAreas(const std::vector<PRect>& bounds, const PRect& desktopArea)
{
    std::vector<monitor_area> monitors;
    for (const PRect& monitor : bounds)
    {
        if (!monitor.IsValid() || monitor.Width() <= 0 || monitor.Height() <= 0) continue;
        PRect area = monitor;
        if (desktopArea.IsValid())
        {
            const PRect shared(
                std::max(monitor.left, desktopArea.left), std::max(monitor.top, desktopArea.top),
                std::min(monitor.right, desktopArea.right), std::min(monitor.bottom, desktopArea.bottom));
            if (shared.Width() > 0 && shared.Height() > 0) area = shared;
        }
        monitors.push_back({monitor, area});
    }
    return monitors;
}

PRect MonitorWorkArea(const PRect& frame, const std::vector<monitor_area>& monitors)
{
    if (monitors.empty()) return PRect();
    const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    for (const monitor_area& monitor : monitors)
        if (monitor.bounds.Contains(centre)) return monitor.workArea;
    // Off every monitor's centre: the most of the frame, then the shortest way from its centre.
    const monitor_area* best = nullptr;
    float bestOverlap = 0;
    float bestDistance = 0;
    for (const monitor_area& monitor : monitors)
    {
        const float width =
            std::min(frame.right, monitor.bounds.right) - std::max(frame.left, monitor.bounds.left);
        const float height =
            std::min(frame.bottom, monitor.bounds.bottom) - std::max(frame.top, monitor.bounds.top);
        const float overlap = width > 0 && height > 0 ? width * height : 0;
        const float dx = std::max({monitor.bounds.left - centre.x, 0.0f, centre.x - monitor.bounds.right});
        const float dy = std::max({monitor.bounds.top - centre.y, 0.0f, centre.y - monitor.bounds.bottom});
        const float distance = dx * dx + dy * dy;
        if (best == nullptr || overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance))
        {
            best = &monitor;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    return best->workArea;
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
