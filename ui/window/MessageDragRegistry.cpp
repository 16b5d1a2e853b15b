#include "ui/window/MessageDragRegistry.h"

#include "framework/PMessage.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace
{
struct registered_drag
{
    std::shared_ptr<const PMessage> message;
    const void* source = nullptr;
    bool cancelled = false;
};

std::mutex gDragsMutex;
std::map<drag_token, registered_drag> gDrags; // guarded by gDragsMutex
drag_token gNextDragToken = 1;                // guarded by gDragsMutex
drag_token gRunningDrag = 0;                  // guarded by gDragsMutex
} // namespace

drag_token MessageDragRegistry::Register(const PMessage& message, const void* source)
{
    auto copy = std::make_shared<const PMessage>(message);
    std::lock_guard lock(gDragsMutex);
    const drag_token token = gNextDragToken++;
    gDrags[token] = registered_drag{std::move(copy), source, false};
    return token;
}

void MessageDragRegistry::Unregister(drag_token token)
{
    std::lock_guard lock(gDragsMutex);
    gDrags.erase(token);
    if (gRunningDrag == token) gRunningDrag = 0;
}

void MessageDragRegistry::UnregisterSource(const void* source)
{
    std::lock_guard lock(gDragsMutex);
    std::erase_if(gDrags, [source](const auto& entry) { return entry.second.source == source; });
    if (gRunningDrag != 0 && !gDrags.contains(gRunningDrag)) gRunningDrag = 0;
}

bool MessageDragRegistry::CopyMessage(drag_token token, PMessage* out)
{
    std::shared_ptr<const PMessage> message;
    {
        std::lock_guard lock(gDragsMutex);
        auto found = gDrags.find(token);
        if (found == gDrags.end()) return false;
        message = found->second.message;
    }
    if (out != nullptr) *out = *message;
    return true;
}

int32_t MessageDragRegistry::Count()
{
    std::lock_guard lock(gDragsMutex);
    return static_cast<int32_t>(gDrags.size());
}

void MessageDragRegistry::SetRunning(drag_token token)
{
    std::lock_guard lock(gDragsMutex);
    gRunningDrag = gDrags.contains(token) ? token : 0;
}

drag_token MessageDragRegistry::Running()
{
    std::lock_guard lock(gDragsMutex);
    return gRunningDrag;
}

bool MessageDragRegistry::CancelRunning()
{
    std::lock_guard lock(gDragsMutex);
    auto found = gDrags.find(gRunningDrag);
    if (gRunningDrag == 0 || found == gDrags.end()) return false;
    found->second.cancelled = true;
    return true;
}

bool MessageDragRegistry::IsCancelled(drag_token token)
{
    std::lock_guard lock(gDragsMutex);
    auto found = gDrags.find(token);
    return found == gDrags.end() || found->second.cancelled;
}
