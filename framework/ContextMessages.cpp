#include "framework/Context.h"

#include "framework/ContextLooper.h"
#include "framework/PTime.h"

namespace
{

constexpr uint32_t kLongestForwardWait = 4'999'999;

} // namespace

PLooper* Context::OwnLooper() const
{
    return fLooper.load(std::memory_order_acquire);
}

ContextLooper* Context::EnsureOwnLooper()
{
    if (ContextLooper* looper = fLooper.load(std::memory_order_acquire)) return looper;
    std::lock_guard lock(fLooperMutex);
    ContextLooper* looper = fLooper.load(std::memory_order_relaxed);
    if (looper == nullptr)
    {
        looper = new ContextLooper(this);
        looper->Run(); // a thread that cannot start leaves the messages queued
        fLooper.store(looper, std::memory_order_release);
    }
    return looper;
}

void Context::StopOwnLooper()
{
    ContextLooper* looper = nullptr;
    {
        std::lock_guard lock(fLooperMutex);
        looper = fLooper.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (looper != nullptr) looper->Retire();
}

void Context::NotifyAsync(const char* name, void* object, bool includeSelf)
{
    PMessage request(kContextEventCode);
    request.AddPointer("sending_context", this);
    if (name != nullptr) request.AddString("name", name);
    request.AddPointer("object", object);
    request.AddInt32("state", 0);
    if (includeSelf) request.AddPointer("self", this);
    EnsureOwnLooper()->PostMessage(&request);
}

bool Context::SendMessage(PMessage* message, bool ownThread, uint32_t wait)
{
    if (message == nullptr) return false;
    if (PLooper* looper = OwnLooper())
    {
        looper->PostMessage(message);
        return true;
    }
    if (!ownThread) return ReceiveOnItsBus(message);
    ContextLooper* looper = EnsureOwnLooper();
    message->AddPointer("sending_context", this);
    message->AddInt32("original_what", int32_t(message->what));
    message->AddInt32("wait", int32_t(wait));
    message->what = kContextForwardCode;
    looper->PostMessage(message);
    return false;
}

bool Context::SendMessage(uint32_t what, bool ownThread, uint32_t wait)
{
    PMessage message(what);
    return SendMessage(&message, ownThread, wait);
}

bool context_looper_callback(void* data, PMessage* message)
{
    auto* context = static_cast<Context*>(data);
    if (context == nullptr || message == nullptr) return false;
    // Only this context queues requests for itself on its looper, so the context the looper serves is the
    // one that sent them; the address in the message is not trusted beyond telling the kinds apart.
    if (message->GetPointer("sending_context") == nullptr) return context->ReceiveOnItsBus(message);

    switch (message->what)
    {
    case kContextEventCode:
    {
        PMessage payload;
        const bool hasData = message->FindMessage("data", &payload) == 0;
        context->Broadcast(message->GetString("name"), message->GetString("objname"),
                           message->GetPointer("object"), uint32_t(message->GetInt32("state")),
                           hasData ? &payload : nullptr,
                           message->FindEntry("self", message_type::Pointer) != nullptr);
        return true;
    }
    case kContextForwardCode:
    {
        message->what = uint32_t(message->GetInt32("original_what"));
        const uint32_t wait = uint32_t(message->GetInt32("wait"));
        if (wait >= 1 && wait <= kLongestForwardWait) SleepMicroseconds(wait);
        context->ReceiveOnItsBus(message);
        return true;
    }
    default:
        return true;
    }
}
