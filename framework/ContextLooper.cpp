#include "framework/ContextLooper.h"

#include "framework/Context.h"
#include "platform/os/OsThread.h"

#include <string>

namespace
{

// A looper called "APP" is the application's and survives Quit; a context of that name must not get one.
std::string LooperNameFor(const Context* context)
{
    const std::string name = context->Name();
    return name == "APP" ? "APP context" : name;
}

} // namespace

ContextLooper::ContextLooper(Context* context) : PLooper(LooperNameFor(context).c_str())
{
    AddHandler(looper_code::kAnyCode, context_looper_callback, context);
}

void ContextLooper::Retire()
{
    if (IsRunning() && ThreadId() == vq::os::OsThread::CurrentThreadId())
    {
        // Quit here would delete the looper under the dispatch that called us; DispatchMessage does it once
        // that dispatch is over.
        fRetired.store(true, std::memory_order_release);
        return;
    }
    Quit();
}

bool ContextLooper::DispatchMessage(PMessage* message)
{
    // The context decides when its looper ends: a quit request posted by anyone else is dropped.
    if (message == nullptr || fRetired.load(std::memory_order_acquire) ||
        message->what == looper_code::kQuitRequest)
        return false;
    const bool leave = PLooper::DispatchMessage(message);
    if (leave || !fRetired.load(std::memory_order_acquire)) return leave;
    // The context died in this dispatch: drop what is queued and end, as a granted quit request does.
    BindLockToThread(vq::os::OsThread::CurrentThreadId());
    Unlock();
    Quit();
    return true;
}
