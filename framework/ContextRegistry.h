#pragma once

#include "framework/Context.h"

#include <cstddef>
#include <functional>

class PLock;

// The process-wide list of live contexts, in order of construction. Its lock guards the list and every
// context's subscriptions, and nothing else: no delivery ever runs while it is held.
class ContextRegistry
{
public:
    static PLock& Lock();

    static void Add(Context* context);
    static void Remove(Context* context);

    // The first live context named name, with a reference.
    static ContextRef FindByName(const char* name);

    // A walk through the list in order that takes the lock only while it looks for the next context, so the
    // list may change between steps: contexts added meanwhile are visited, and a context removed meanwhile
    // (the one just visited, too) makes no other context be passed over.
    class Walk
    {
    public:
        Walk();
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        // The next context that wants accepts (asked under the lock) and that takes a reference; empty at
        // the end of the list.
        ContextRef Next(const std::function<bool(Context*)>& wants);

    private:
        friend class ContextRegistry;
        size_t fNext = 0; // guarded by the registry lock
    };

    // A reference to context when it is still registered and live: the guard of deliveries to a context
    // known only by its address (a message's target, a value's listener).
    static ContextRef AcquireIfLive(Context* context);
};
