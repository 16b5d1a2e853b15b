#include "plugin/HostEditRelay.h"

#include "platform/kit/Platform.h"

void HostEditRelay::Changed()
{
    if (fQueued.exchange(true, std::memory_order_acq_rel)) return;
    Platform* platform = Platform::Current();
    if (platform == nullptr)
    {
        fQueued.store(false, std::memory_order_release);
        return;
    }
    platform->RunOnMainThread(
        [self = shared_from_this()]
        {
            // Cleared first: an edit made while the host is being told is told again.
            self->fQueued.store(false, std::memory_order_release);
            std::lock_guard guard(self->fMutex);
            if (self->fTell) self->fTell();
        });
}

void HostEditRelay::Detach()
{
    std::lock_guard guard(fMutex);
    fTell = nullptr;
}
