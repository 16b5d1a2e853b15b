/*
 * Registers one object with the host's run loop as both event and timer handler, and passes its
 * calls on to two callbacks until Stop. The stopped state is final: later Watch and StartTimer
 * calls return false. The object's lifetime rests on its reference count, which begins at one for
 * the creator.
 */
#include "platform/vst/X11RunLoopLink.h"

#include <cstring>
#include <utility>

using namespace Steinberg;

X11RunLoopLink::X11RunLoopLink(Linux::IRunLoop* runLoop, std::function<void(int)> onReadable,
                               std::function<void()> onTimer)
    : fRunLoop(runLoop), fOnReadable(std::move(onReadable)), fOnTimer(std::move(onTimer))
{
}

X11RunLoopLink::~X11RunLoopLink() = default;

bool X11RunLoopLink::Watch(int fd)
{
    if (!fRunLoop || fStopped || fd < 0) return false;
    // One registration serves every descriptor: the host hands back which one is readable.
    if (fRunLoop->registerEventHandler(this, fd) != kResultTrue) return false;
    fWatching = true;
    return true;
}

bool X11RunLoopLink::StartTimer(uint64_t milliseconds)
{
    // One timer at a time: a second start is refused until Stop, which unregisters the timer once.
    if (!fRunLoop || fStopped || fTiming) return false;
    if (fRunLoop->registerTimer(this, milliseconds) != kResultTrue) return false;
    fTiming = true;
    return true;
}

void X11RunLoopLink::Stop()
{
    if (fStopped) return;
    // Set before unregistering, so a handler call that arrives meanwhile finds the link stopped
    // and does nothing.
    fStopped = true;
    if (fRunLoop)
    {
        if (fWatching) fRunLoop->unregisterEventHandler(this);
        if (fTiming) fRunLoop->unregisterTimer(this);
    }
    fWatching = false;
    fTiming = false;
}

void PLUGIN_API X11RunLoopLink::onFDIsSet(Linux::FileDescriptor fd)
{
    // The callback may stop and release us (the editor closing): we stay alive until it returns.
    addRef();
    if (!fStopped && fOnReadable) fOnReadable(fd);
    // This may drop the last reference and delete the object, so no member may be touched after
    // it.
    release();
}

void PLUGIN_API X11RunLoopLink::onTimer()
{
    addRef();
    if (!fStopped && fOnTimer) fOnTimer();
    release();
}

tresult PLUGIN_API X11RunLoopLink::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    // Both bases derive from FUnknown; answering it through the IEventHandler base each time keeps
    // the object's identity pointer the same.
    if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) ||
        FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        addRef();
        *object = static_cast<Linux::IEventHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid))
    {
        addRef();
        *object = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API X11RunLoopLink::addRef()
{
    return fReferences.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API X11RunLoopLink::release()
{
    const uint32_t left = fReferences.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // fetch_sub returns the count before the subtraction, so the caller that took it from 1 to 0
    // deletes.
    if (left == 0) delete this;
    return left;
}
