#include "framework/WindowMessagePump.h"

#include <atomic>

namespace
{

constexpr int kMaxPumpedMessages = 20;

std::atomic<WindowMessageSource*> gSource{nullptr};

} // namespace

WindowMessageSource* SetWindowMessageSource(WindowMessageSource* source)
{
    return gSource.exchange(source, std::memory_order_acq_rel);
}

int PumpPendingWindowMessages()
{
    WindowMessageSource* source = gSource.load(std::memory_order_acquire);
    if (source == nullptr) return 0;
    int dispatched = 0;
    bool clicked = false;
    for (int taken = 0; taken < kMaxPumpedMessages; ++taken)
    {
        WindowMessageKind kind = WindowMessageKind::Other;
        uint64_t token = 0;
        if (!source->TakePending(&kind, &token)) break;
        if (kind == WindowMessageKind::LeftButtonDown || kind == WindowMessageKind::RightButtonDown)
            clicked = true;
        if (clicked || kind == WindowMessageKind::MouseMove)
        {
            source->Drop(token);
            continue;
        }
        source->Dispatch(token);
        ++dispatched;
    }
    return dispatched;
}
