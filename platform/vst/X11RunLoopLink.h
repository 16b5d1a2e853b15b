#pragma once

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// Our place in a Linux host's run loop: the host's UI thread calls us when one of our descriptors is readable
// and on a timer. Inside a host the plug-in runs no event loop of its own; everything the editor's windows
// need of the UI thread arrives through these calls.
//
// The host's run loop counts references on the handlers it holds, so the link is reference counted too; its
// owner makes it, calls Stop when it is done (which unregisters from the host) and releases it.
class X11RunLoopLink : public Steinberg::Linux::IEventHandler, public Steinberg::Linux::ITimerHandler
{
public:
    X11RunLoopLink(Steinberg::Linux::IRunLoop* runLoop, std::function<void(int)> onReadable,
                   std::function<void()> onTimer);

    // Asks the host to call onReadable when fd is readable; false when the host refuses.
    bool Watch(int fd);
    bool StartTimer(uint64_t milliseconds);
    // Unregisters everything; no callback runs after it returns (the host calls on its UI thread, which is
    // the one that calls Stop). Safe to call twice.
    void Stop();
    bool IsWatching() const { return fWatching; }
    Steinberg::Linux::IRunLoop* RunLoop() const { return fRunLoop; }

    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    virtual ~X11RunLoopLink();

    Steinberg::IPtr<Steinberg::Linux::IRunLoop> fRunLoop;
    std::function<void(int)> fOnReadable;
    std::function<void()> fOnTimer;
    bool fWatching = false;
    bool fTiming = false;
    bool fStopped = false;
    std::atomic<uint32_t> fReferences{1};
};
