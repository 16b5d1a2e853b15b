#include "editor/timeline/ActiveTimelineSettings.h"

#include <atomic>

namespace
{
const TimelineSettings kDefaultTimelineSettings{};
std::atomic<const TimelineSettings*> gActiveTimelineSettings{nullptr};
} // namespace

const TimelineSettings& ActiveTimelineSettings()
{
    const TimelineSettings* settings = gActiveTimelineSettings.load(std::memory_order_acquire);
    return settings != nullptr ? *settings : kDefaultTimelineSettings;
}

void SetActiveTimelineSettings(const TimelineSettings* settings)
{
    gActiveTimelineSettings.store(settings, std::memory_order_release);
}
