#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Publisher;

// One subscription: the owner identifies the subscriber (the key for Unsubscribe), the mask selects the event
// bits it wants.
struct subscriber_info
{
    using Callback = std::function<void(Publisher* publisher, uint32_t bits, void* pointer, int32_t value)>;

    void* owner = nullptr;
    uint32_t mask = 0;
    int32_t reserved = -1;
    Callback callback;
};

// An observer list for events named by bits of a 32-bit mask: the publishing object calls its subscribers
// directly, on its own thread, with the bits they share with the event and an integer. A publisher and its
// subscribers belong to one thread.
//
// Subscribers unsubscribe before they go away (typically in their destructor); from then on they are never
// called, also not later in a walk that is under way. Callbacks may subscribe and unsubscribe anyone,
// including themselves, and may destroy the publisher, which ends the walk.
class Publisher
{
public:
    using Callback = subscriber_info::Callback;

    // The bit the destructor sends.
    static constexpr uint32_t kPublisherDestroyed = 0x80000000u;

    Publisher();
    // Notify (kPublisherDestroyed, 0), then drops every subscriber.
    virtual ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // The same owner with exactly the same mask gets the new callback in place; otherwise a new subscription
    // is appended. A subscription added during a walk is called in that walk when the event concerns it.
    void Subscribe(void* owner, uint32_t mask, Callback callback);
    // Every subscription of owner, the others keeping their order; null: every subscription.
    void Unsubscribe(void* owner);
    // Calls, in order, every subscriber whose mask shares bits with event, with (this, mask & event, null,
    // value). The walk goes by position and reads the length anew after each call, so when a callback
    // unsubscribes a subscriber before its own place, the one that moves into its place is passed over in
    // this walk.
    void Notify(uint32_t event, int32_t value);

    int CountSubscribers() const { return int(fSubscribers.size()); }
    // Null outside 0 … CountSubscribers() - 1.
    const subscriber_info* SubscriberAt(int index) const;

private:
    struct Walk
    {
        bool publisherGone = false;
        Walk* outer = nullptr;
    };

    // Shared so that a subscription removed or replaced while its callback runs outlives that call.
    std::vector<std::shared_ptr<subscriber_info>> fSubscribers;
    Walk* fWalk = nullptr; // the innermost Notify under way
};
