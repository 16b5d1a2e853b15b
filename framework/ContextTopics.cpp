#include "framework/Context.h"

#include "framework/ContextRegistry.h"
#include "framework/ContextTopic.h"
#include "framework/PLock.h"
#include "framework/PLooper.h"

void Context::Subscribe(const char* pattern)
{
    PAutoLock lock(ContextRegistry::Lock());
    fSubscriptions.push_back(context_subscription{pattern != nullptr ? pattern : "", nullptr});
}

int Context::CountSubscriptions() const
{
    PAutoLock lock(ContextRegistry::Lock());
    return int(fSubscriptions.size());
}

void Context::Broadcast(const char* name, const char* objname, void* object, uint32_t state,
                        const PMessage* data, bool includeSelf)
{
    // A receiver may drop the sender's last reference; the sender then goes when the broadcast is over. A
    // sender already on its way out (broadcasting from a destructor) has no reference left to take.
    const ContextRef keepAlive = TryAddReference() ? ContextRef::Adopt(this) : ContextRef();
    const ContextTopic topic(fName, objname, name != nullptr ? name : "");
    std::string matched;
    void* cookie = nullptr;
    const uint64_t bus = Bus();
    const auto wants = [&](Context* receiver)
    {
        if (receiver == this && !includeSelf) return false;
        // Another bus's contexts never hear this one's topics; those on none hear every bus.
        if (bus != 0 && receiver->Bus() != 0 && receiver->Bus() != bus) return false;
        const context_subscription* subscription =
            MatchContextTopic(topic, receiver->fSubscriptions, &matched);
        if (subscription == nullptr) return false;
        cookie = subscription->cookie;
        return true;
    };
    // The registry lock is held only while looking for the next receiver; the reference keeps that receiver
    // alive through its delivery, and dropping it may delete the receiver here.
    ContextRegistry::Walk walk;
    while (ContextRef receiver = walk.Next(wants))
        receiver->DeliverEvent(this, matched, objname, object, state, data, cookie);
}

void Context::DeliverEvent(Context* sender, const std::string& matchedName, const char* objname, void* object,
                           uint32_t state, const PMessage* data, void* cookie)
{
    PMessage event(kContextEventCode);
    event.AddString("name", matchedName.c_str());
    if (objname != nullptr) event.AddString("objname", objname);
    event.AddPointer("context", sender);
    event.AddPointer("cookie", cookie);
    event.AddPointer("object", object);
    event.AddInt32("state", int32_t(state));
    if (data != nullptr) event.AddMessage("data", *data);
    if (PLooper* looper = OwnLooper())
        looper->PostMessage(&event);
    else
        ReceiveOnItsBus(&event);
}
